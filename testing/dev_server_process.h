#pragma once
// Runs tools/devserver (tarsk_devserver) as a child process for tests: serves the given folder on
// a free port of 127.0.0.1 and is stopped with SIGTERM by Stop() or the destructor (SIGKILL
// when it does not end in time). The child also stops by itself after idle_timeout_seconds.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Testing {

class DevServerProcess {
 public:
  explicit DevServerProcess(const std::filesystem::path& root, std::vector<std::string> extra_args = {},
                            int idle_timeout_seconds = 120);
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  // 0 when the server did not come up.
  int Port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
  // SIGTERM and wait; the child's exit code (-1 when it had to be killed or was not running).
  int Stop();
  // Waits for the child to end by itself; its exit code, or -1 after the deadline.
  int WaitForExit(int seconds);
  // What the child wrote on standard error so far.
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path port_file_, err_file_;
};

}  // namespace Testing
