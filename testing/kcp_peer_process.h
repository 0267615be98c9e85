#pragma once
// Runs the Go KCP echo peer (testing/kcp_peer, built by CMake from Debian's kcp-go) as a child
// process on a free port of 127.0.0.1. The child stops when this object closes its stdin (the
// destructor), or by itself when idle.
#include <sys/types.h>

#include <string>
#include <vector>

namespace Testing {

class KcpPeerProcess {
 public:
  enum class Mode { Raw, Session };
  explicit KcpPeerProcess(Mode mode, int idle_seconds = 60);
  ~KcpPeerProcess();
  KcpPeerProcess(const KcpPeerProcess&) = delete;
  KcpPeerProcess& operator=(const KcpPeerProcess&) = delete;

  // 0 when the peer did not come up.
  int Port() const { return port_; }

  // The peer binary's path.
  static std::string Binary();
  // Runs the peer's own client (-bench) against addr and returns its output line.
  static std::string RunBenchClient(const std::string& addr, int rounds, int bytes);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

}  // namespace Testing
