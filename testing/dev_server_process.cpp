/*
 * Starts the development server as a child process and tracks it through pid_, which is positive
 * while there is a child left to reap. The constructor forks, then polls a port file until the
 * child has written its port there. Stop and WaitForExit reap the child and set pid_ back to -1,
 * so calling them again returns -1 at once. Standard error goes to a second temporary file, which
 * ErrorOutput reads and the destructor removes after stopping the child.
 */
#include "testing/dev_server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace Testing {

namespace {

const char* const kDevServer = TARSK_BINARY_DIR "/tools/tarsk_devserver";

// The process id separates test processes running at the same time, and the counter separates
// calls within one process.
std::filesystem::path UniqueFile(const char* what) {
  static int n = 0;
  return std::filesystem::temp_directory_path() /
         ("tarsk-devserver-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + what);
}

}  // namespace

DevServerProcess::DevServerProcess(const std::filesystem::path& root, std::vector<std::string> extra_args,
                                   int idle_timeout_seconds)
    : port_file_(UniqueFile(".port")), err_file_(UniqueFile(".err")) {
  std::vector<std::string> args = {kDevServer,    "--root",         root.string(), "--port-file",
                                   port_file_.string(), "--idle-timeout", std::to_string(idle_timeout_seconds)};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // These pointers refer to the strings in args, so args must stay unchanged until execv. The
  // closing null marks the end of the list for execv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = err_file_.string();

  pid_ = ::fork();
  if (pid_ == 0) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_fd >= 0) ::dup2(null_fd, 1);
    if (err_fd >= 0) ::dup2(err_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // After a failed fork pid_ is negative and port_ stays 0, so Stop has nothing to signal.
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(port_file_);
    int port = 0;
    // A missing or still empty port file makes the read fail, and the loop tries again 10 ms
    // later, for up to 20 seconds.
    if (in >> port && port > 0) {
      port_ = port;
      return;
    }
    int status = 0;
    // The child ended before giving a port, for example with 127 when execv failed. It is reaped
    // here, so pid_ must be cleared: the system may reuse that id, and Stop would signal another
    // process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DevServerProcess::~DevServerProcess() {
  Stop();
  std::error_code ec;
  std::filesystem::remove(port_file_, ec);
  std::filesystem::remove(err_file_, ec);
}

int DevServerProcess::WaitForExit(int seconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (true) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A child ended by a signal has no exit code and gives -1, the same value as a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int DevServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int code = WaitForExit(10);
  // pid_ is still positive only if WaitForExit ran out of time. SIGKILL cannot be caught, so the
  // blocking waitpid can reap the child, and code remains -1.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  return code;
}

std::string DevServerProcess::ErrorOutput() const {
  std::ifstream in(err_file_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace Testing
