/*
 * Turns samples into text as they are added and lays the text out only on request. Add formats a
 * row at once, stamped with the engine's clock. Text then measures the columns over the header and
 * the rows before it writes a line, since the padding depends on the widest cell. The destructor
 * goes through the same Text when the test has failed.
 */
#include "testing/frame_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/time.h"

namespace Testing {
namespace {

// The argument type picks the format: a float keeps its shortest form, so 1.0f / 3 gives
// 0.33333334. Widened to double first, it would go to the overload with four fixed decimals, which
// serves the time column.
std::string Cell(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Cell(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
  return std::string(buf, r.ptr);
}

}  // namespace

FrameTable::FrameTable(std::string title, std::vector<std::string> columns)
    : title_(std::move(title)), columns_(std::move(columns)) {}

FrameTable::~FrameTable() {
  if (::testing::Test::HasFailure() && !rows_.empty()) std::printf("%s", Text().c_str());
}

void FrameTable::Add(std::string_view label, std::initializer_list<float> values) {
  Add(label, std::vector<float>(values));
}

void FrameTable::Add(std::string_view label, const std::vector<float>& values) {
  std::vector<std::string> row{std::to_string(Engine::Time::FrameCount()), Cell(Engine::Time::UnscaledTime()),
                               std::string(label)};
  for (float v : values) row.push_back(Cell(v));
  rows_.push_back(std::move(row));
}

std::string FrameTable::Text() const {
  std::vector<std::string> head{"frame", "time", ""};
  head.insert(head.end(), columns_.begin(), columns_.end());
  std::vector<std::size_t> width(head.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    // A row may hold more values than there are named columns; the widths grow here so that line
    // can index them.
    if (row.size() > width.size()) width.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  };
  measure(head);
  for (const auto& row : rows_) measure(row);
  auto line = [&](const std::vector<std::string>& row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (width[i] == 0) continue;  // no labels in this table
      out += row[i];
      // Pads to the column width plus a gap of two: under "frame" the cell "1" gets 5 - 1 + 2 = 6
      // spaces.
      out.append(width[i] - row[i].size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = title_ + "\n" + line(head);
  for (const auto& row : rows_) out += line(row);
  return out;
}

}  // namespace Testing
