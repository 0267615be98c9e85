#pragma once
// A per-frame table for timeline tests: each row holds the frame, the unscaled time and the
// values sampled after that frame (mask properties, sprite positions, pool sizes). When the test
// has failed by the time the table goes out of scope, the table is printed, so a person reads the
// whole timeline at once instead of a list of failed asserts. Floats print in their shortest
// round-trip form.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Testing {

class FrameTable {
 public:
  // A title for the printout and the names of the value columns.
  FrameTable(std::string title, std::vector<std::string> columns);
  ~FrameTable();
  FrameTable(const FrameTable&) = delete;
  FrameTable& operator=(const FrameTable&) = delete;

  // One row at the engine's current frame and unscaled time; label tells rows of one frame apart
  // (a sprite's index, a case name), empty for none.
  void Add(std::string_view label, std::initializer_list<float> values);
  void Add(std::string_view label, const std::vector<float>& values);
  void Add(std::initializer_list<float> values) { Add({}, values); }
  std::size_t Rows() const { return rows_.size(); }
  // The table as printed: a header line, then one aligned line per row.
  std::string Text() const;

 private:
  std::string title_;
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;  // frame, time, label, values...
};

}  // namespace Testing
