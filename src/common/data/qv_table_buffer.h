#pragma once
// QvTableBuffer: one table blob, written then read once. Records sit back to back with no header:
// int32 and float32 as 4 little-endian bytes, texts as an int16 little-endian byte count and that
// many UTF-8 bytes (a count <= 0 reads as the empty text).
//
// Reads past the end (a partial record, a text count beyond the bytes left) throw
// std::out_of_range and consume nothing; WriteString of a text over 32,767 bytes throws
// std::length_error. The scratch used for texts grows to count + 128 bytes and is kept.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tarsk {

class QvTableBuffer {
 public:
  explicit QvTableBuffer(std::string tb_name);
  QvTableBuffer(std::span<const std::uint8_t> buf, std::string tb_name);

  const std::string& TableName() const { return table_name_; }
  std::int32_t ReadLen() const { return read_len_; }
  std::int32_t WriteLen() const { return write_len_; }
  std::size_t ScratchSize() const { return buffer_tmp_.size(); }

  void WriteInt(std::int32_t value);
  void WriteFloat(float value);
  void WriteString(std::string_view value);
  // Room for `bytes` more written bytes.
  void Reserve(std::size_t bytes) { stream_.reserve(stream_.size() + bytes); }
  // Back to the start, so reading can follow writing (the read count starts again too).
  void WriteEnd();

  std::int32_t ReadInt();
  float ReadFloat();
  std::string ReadString();
  bool IsReadEnd() const { return read_len_ >= write_len_; }

  // A copy of the whole blob.
  std::vector<std::uint8_t> GetTableData() const { return stream_; }
  const std::vector<std::uint8_t>& Bytes() const { return stream_; }
  void Close();

 private:
  const std::uint8_t* Take(std::size_t n, const char* what);
  void Append(const void* bytes, std::size_t n);

  std::string table_name_;
  std::vector<std::uint8_t> stream_;
  std::size_t position_ = 0;
  std::vector<std::uint8_t> buffer_tmp_;
  std::int32_t read_len_ = 0;
  std::int32_t write_len_ = 0;
};

}  // namespace Tarsk
