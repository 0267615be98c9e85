#pragma once
// Runs testing/ws_peer.py (python3-websockets under Debian's own /usr/bin/python3) as a child: a
// WebSocket server on a free port of 127.0.0.1 that echoes binary frames and obeys "!" commands
// (see the script). Stopped by the destructor; it also stops by itself when our end of its
// standard input closes or after an idle time.
#include <sys/types.h>

#include <string>

namespace Testing {

class WsPeer {
 public:
  // Plain ws://, or wss:// with the given PEM certificate and key.
  WsPeer();
  WsPeer(const std::string& cert_file, const std::string& key_file);
  ~WsPeer();
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  // 0 when the peer did not come up.
  int Port() const { return port_; }
  // "ws://127.0.0.1:<port>" (or wss://<host>:<port>).
  std::string Url(const std::string& host = "127.0.0.1") const;

 private:
  void Start(const std::string& cert_file, const std::string& key_file);
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// Writes a self-signed certificate valid for the name "localhost" only into dir as cert.pem and
// key.pem with the openssl tool; false when the tool failed.
bool MakeLocalhostCert(const std::string& dir);

}  // namespace Testing
