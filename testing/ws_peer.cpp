/*
 * Starts the Python peer with fork and exec, joined by two pipes: the child's standard output
 * delivers the port, and its standard input stays open as a sign that the test is alive. Start
 * does all the work for both constructors and leaves the port at 0 on failure; the destructor ends
 * the child and reaps it.
 */
#include "testing/ws_peer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Testing {

namespace {

// The interpreter the Debian package serves (another python3 may come first on PATH).
const char* const kPython = "/usr/bin/python3";
const char* const kScript = TARSK_SOURCE_DIR "/testing/ws_peer.py";

}  // namespace

WsPeer::WsPeer() { Start("", ""); }

WsPeer::WsPeer(const std::string& cert_file, const std::string& key_file) : tls_(true) {
  Start(cert_file, key_file);
}

void WsPeer::Start(const std::string& cert_file, const std::string& key_file) {
  std::vector<std::string> args = {kPython, kScript};
  if (!cert_file.empty()) args.insert(args.end(), {"--cert", cert_file, "--key", key_file});
  // These pointers lead into the strings of args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  if (::pipe(in_pipe) != 0) return;
  if (::pipe(out_pipe) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // Kept open for the object's lifetime, because the peer stops when this end closes.
  stdin_fd_ = in_pipe[1];
  if (pid_ < 0) {
    ::close(out_pipe[0]);
    return;
  }
  // The first line is the port; give the interpreter up to 20 s to start.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling in steps of 100 ms lets the deadline be checked while nothing arrives. If the child
  // exits early, read returns 0 and the loop ends with the port still 0.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_pipe[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(out_pipe[0], &c, 1) != 1) break;
    if (c == '\n') {
      port_ = std::atoi(line.c_str());
      break;
    }
    line += c;
  }
  ::close(out_pipe[0]);
}

WsPeer::~WsPeer() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  // Without a child there is nothing to signal, and kill with -1 would reach every process this
  // user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  // WNOHANG returns 0 while the child still runs. After ten seconds SIGKILL ends it, and the
  // blocking wait reaps it so that no zombie stays behind.
  while (::waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// With a certificate from MakeLocalhostCert pass "localhost" as host, the only name it is valid
// for.
std::string WsPeer::Url(const std::string& host) const {
  return std::string(tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(port_);
}

bool MakeLocalhostCert(const std::string& dir) {
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                          " -addext subjectAltName=DNS:localhost"
                          " -keyout '" + dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace Testing
