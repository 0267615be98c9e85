/*
 * Appends typed fields to one byte vector and reads them back in the same order. Writes go to the
 * end through Append; reads advance position_ through Take, which holds the bounds check.
 * write_len_ counts bytes put in and read_len_ bytes taken out, and IsReadEnd compares the two.
 * WriteEnd rewinds the read side alone.
 */
#include "common/data/qv_table_buffer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace Tarsk {
namespace {

constexpr std::size_t kScratch = 1024;
static_assert(std::endian::native == std::endian::little, "table blobs are little-endian");

}  // namespace

QvTableBuffer::QvTableBuffer(std::string tb_name) : table_name_(std::move(tb_name)), buffer_tmp_(kScratch) {}

QvTableBuffer::QvTableBuffer(std::span<const std::uint8_t> buf, std::string tb_name)
    : table_name_(std::move(tb_name)), stream_(buf.begin(), buf.end()), buffer_tmp_(kScratch) {
  // write_len_ is an int32, so a blob of exactly 2,147,483,647 bytes still fits and one more
  // throws.
  if (buf.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("QvTableBuffer: blob over 2 GiB");
  write_len_ = static_cast<std::int32_t>(buf.size());
}

void QvTableBuffer::Append(const void* bytes, std::size_t n) {
  const std::size_t at = stream_.size();
  stream_.resize(at + n);
  std::memcpy(stream_.data() + at, bytes, n);
}

void QvTableBuffer::WriteInt(std::int32_t value) {
  Append(&value, 4);
  write_len_ += 4;
}

void QvTableBuffer::WriteFloat(float value) {
  Append(&value, 4);
  write_len_ += 4;
}

void QvTableBuffer::WriteString(std::string_view value) {
  if (value.size() > 32767)
    throw std::length_error("QvTableBuffer '" + table_name_ + "': text of " + std::to_string(value.size()) +
                            " bytes is longer than 32767");
  const auto n = static_cast<std::int16_t>(value.size());
  Append(&n, 2);
  // An empty view may carry a null pointer, which memcpy must not get. "abc" takes 5 bytes: 03 00,
  // then the text.
  if (n > 0) Append(value.data(), value.size());
  write_len_ += 2 + n;
}

void QvTableBuffer::WriteEnd() {
  position_ = 0;
  read_len_ = 0;
}

const std::uint8_t* QvTableBuffer::Take(std::size_t n, const char* what) {
  // position_ never passes stream_.size(), so this subtraction cannot wrap, whereas position_ + n
  // could.
  if (n > stream_.size() - position_)
    throw std::out_of_range("QvTableBuffer '" + table_name_ + "': " + what + " at byte " +
                            std::to_string(position_) + " needs " + std::to_string(n) + " bytes, " +
                            std::to_string(stream_.size() - position_) + " left");
  const std::uint8_t* p = stream_.data() + position_;
  position_ += n;
  read_len_ += static_cast<std::int32_t>(n);
  return p;
}

std::int32_t QvTableBuffer::ReadInt() {
  std::memcpy(buffer_tmp_.data(), Take(4, "int"), 4);
  std::int32_t v;
  std::memcpy(&v, buffer_tmp_.data(), 4);
  return v;
}

float QvTableBuffer::ReadFloat() {
  std::memcpy(buffer_tmp_.data(), Take(4, "float"), 4);
  float v;
  std::memcpy(&v, buffer_tmp_.data(), 4);
  return v;
}

std::string QvTableBuffer::ReadString() {
  std::int16_t n;
  std::memcpy(&n, Take(2, "text count"), 2);
  if (n <= 0) return {};
  const auto count = static_cast<std::size_t>(n);
  if (count > stream_.size() - position_) {
    position_ -= 2;  // consume nothing
    read_len_ -= 2;
    // With the count given back, this call is sure to throw: count did not fit in the bytes left,
    // so count + 2 does not fit in those plus 2. The message names the offset where the record
    // starts.
    Take(count + 2, "text");
  }
  // A text of 1,025 bytes grows the first 1,024-byte scratch to 1,153.
  if (buffer_tmp_.size() < count) buffer_tmp_.assign(count + 128, 0);
  std::memcpy(buffer_tmp_.data(), Take(count, "text"), count);
  return std::string(reinterpret_cast<const char*>(buffer_tmp_.data()), count);
}

void QvTableBuffer::Close() {
  stream_ = {};
  buffer_tmp_ = {};
  position_ = 0;
  read_len_ = 0;
  write_len_ = 0;
}

}  // namespace Tarsk
