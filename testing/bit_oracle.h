#pragma once
// Collects rows of (operation, float inputs, our float results) and checks them all against one run
// of an independent reference script reading "op hex..." lines and printing one line of results
// per row. Floats travel as 8-hex-digit bit patterns; any NaN prints as "nan".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_tool.h"

namespace Testing {

inline std::string FloatBits(float f) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", std::bit_cast<std::uint32_t>(f));
  return b;
}
// NaN payloads and signs are no part of any result.
inline std::string FloatResult(float f) { return std::isnan(f) ? "nan" : FloatBits(f); }
inline std::string FloatResult(std::int32_t v) { return std::to_string(v); }
inline std::string FloatResult(bool v) { return v ? "1" : "0"; }

class BitOracle {
 public:
  explicit BitOracle(std::string script) : script_(std::move(script)) {}

  template <typename R>
    requires requires(R r) { FloatResult(r); }
  void Add(const std::string& op, std::initializer_list<float> args, R ours) {
    AddRow(op, std::vector<float>(args), FloatResult(ours));
  }
  void Add(const std::string& op, std::vector<float> args, std::initializer_list<float> ours) {
    Add(op, std::move(args), std::vector<float>(ours));
  }
  void Add(const std::string& op, std::vector<float> args, const std::vector<float>& ours) {
    std::string r;
    for (float f : ours) {
      if (!r.empty()) r += ' ';
      r += FloatResult(f);
    }
    AddRow(op, std::move(args), r);
  }
  void Check() {
    const std::string out = RunTool("/usr/bin/python3 " + script_, lines_);
    std::istringstream in(out);
    std::string want;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      ASSERT_TRUE(std::getline(in, want)) << "reference output ends at row " << i;
      EXPECT_EQ(ours_[i], want) << rows_[i];
    }
  }

 private:
  void AddRow(const std::string& op, const std::vector<float>& args, std::string ours) {
    std::string line = op;
    for (float a : args) {
      line += ' ';
      line += FloatBits(a);
    }
    lines_ += line + "\n";
    rows_.push_back(line);
    ours_.push_back(std::move(ours));
  }
  std::string script_;
  std::string lines_;
  std::vector<std::string> rows_;
  std::vector<std::string> ours_;
};

}  // namespace Testing
