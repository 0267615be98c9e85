/*
 * Connects the peer through two pipes, one to its stdin and one from its stdout. The constructor
 * blocks until the child has written its port line or closed its output, so Port is final once the
 * object exists; a failed pipe, fork or exec leaves it at 0. The bench client is a separate run
 * that needs no object.
 */
#include "testing/kcp_peer_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Testing {

std::string KcpPeerProcess::Binary() { return std::string(TARSK_BINARY_DIR) + "/testing/kcp_echo_peer"; }

KcpPeerProcess::KcpPeerProcess(Mode mode, int idle_seconds) {
  int in[2], out[2];
  if (::pipe(in) != 0) return;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  // These strings are built before the fork so that the child allocates nothing: another thread
  // may hold the heap lock at that moment, and it does not exist in the child to release it.
  const std::string bin = Binary();
  const std::string mode_arg = mode == Mode::Raw ? "raw" : "session";
  const std::string idle_arg = std::to_string(idle_seconds) + "s";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(bin.c_str(), bin.c_str(), "-mode", mode_arg.c_str(), "-idle", idle_arg.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  stdin_fd_ = in[1];
  if (pid_ < 0) {
    ::close(out[0]);
    return;
  }
  // "PORT <n>\n"
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
}

KcpPeerProcess::~KcpPeerProcess() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // A failed fork leaves pid_ at -1, and kill with -1 would signal every process it may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string KcpPeerProcess::RunBenchClient(const std::string& addr, int rounds, int bytes) {
  const std::string cmd = Binary() + " -bench " + addr + " -rounds " + std::to_string(rounds) + " -bytes " +
                          std::to_string(bytes);
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof(buf), p)) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace Testing
