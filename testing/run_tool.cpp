/*
 * Feeds the tool from a temporary file and not a second pipe, so large input and large output
 * cannot block each other. The file is removed once pclose has waited for the tool to end.
 */
#include "testing/run_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace Testing {

std::string RunTool(const std::string& cmd, std::string_view input) {
  // mkstemp replaces the six X in place, so in holds the real file name afterwards.
  std::string in = ::testing::TempDir() + "tool_input_XXXXXX";
  const int fd = mkstemp(in.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  std::string out;
  FILE* f = popen(("PYTHONIOENCODING=utf-8 " + cmd + " < " + in).c_str(), "r");
  EXPECT_NE(f, nullptr) << cmd;
  if (f) {
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    EXPECT_EQ(pclose(f), 0) << cmd;
  }
  unlink(in.c_str());
  return out;
}

}  // namespace Testing
