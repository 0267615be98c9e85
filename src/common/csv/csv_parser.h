#pragma once
// CsvParser: reads CSV rows without unquoting and writes them with quoting.
//
// Reading (per instance): the whole source is split into lines at LF, CR or CRLF, and each line at
// every `CsvSeparator`; fields are kept exactly (quotes included, nothing trimmed). A UTF-8
// byte-order mark at the start is skipped. Unlike python3's csv module: quotes are not removed, and
// an empty line reads as one empty field (csv gives no field).
//
// Writing (static, process-wide settings): fields joined by `DefaultCsvSeparator`, each line ended
// by "\n". A field is quoted (its double quotes doubled) when it holds the separator, a CR or an LF,
// or a double quote anywhere (`IsSaveAsExcel`, the default) or only at its start (`IsSaveAsExcel`
// off). Unlike python3's csv module: a lone CR is quoted too, an absent field and a lone empty field
// are written as nothing (csv writes `""` for the latter), and with `IsSaveAsExcel` off only a
// leading double quote makes a field quoted. Encodings: UTF-8 with or without byte-order mark (the
// mark is written at the start of a file only).
//
// The settings are plain statics for the main thread; they are not synchronised.
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_not_found_error.h"

namespace Tarsk {

class CsvParser {
 public:
  enum class Type : std::int32_t { File = 0, Stream = 1 };
  enum class Encoding { Utf8, Utf8Bom };
  using Row = std::vector<std::optional<std::string>>;
  using Rows = std::vector<Row>;

  // Throws FileNotFoundError "The file '<path>' does not exist." when no file is there.
  explicit CsvParser(const std::string& filePath, Encoding encoding = Encoding::Utf8);
  // Owns the stream from here on. Throws std::invalid_argument "The supplied stream is null." for
  // none and "The supplied stream cannot seek." for one that cannot go back to its start.
  explicit CsvParser(std::unique_ptr<std::istream> stream, Encoding encoding = Encoding::Utf8);
  CsvParser(std::unique_ptr<std::istream> stream, Encoding encoding, char yourSeparator);
  ~CsvParser();
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;

  Type DataSouceType() const { return type_; }
  Encoding TextEncoding() const { return encoding_; }

  // Every row from the start of the source. Throws std::logic_error after Dispose.
  std::vector<std::vector<std::string>> GetListCsvData();
  // Closes the source (also a stream the caller gave).
  void Dispose();

  bool TrimColumns = false;  // kept for callers; reading does not use it
  char CsvSeparator = ',';

  static inline char DefaultCsvSeparator = ',';
  static inline bool IsSaveAsExcel = true;
  static inline Encoding DefaultEncoding = Encoding::Utf8;

  // Writes every row to the file. Throws std::runtime_error, checked in this order:
  // "in Append mode the FilePath must exist", "find error in your FilePath" (a new file's path holds
  // no "/" or "\"), "the FilePath or the Directory it not exist", "your DataSouse is null".
  static void SaveCsvFile(const std::string& yourFilePath, const Rows* yourDataSouse, bool isAppend,
                          Encoding yourEncode);
  static void SaveCsvFile(const std::string& yourFilePath, const Rows* yourDataSouse);
  static void WriteCsvVeiw(const Rows& yourListCsvData, std::ostream& writer);
  static void WriteCsvLine(const Row& fields, std::ostream& writer);
  // Opens (creating when missing) for reading and writing; null on any failure.
  static std::unique_ptr<std::fstream> OpenFile(const std::string& filePath);

 private:
  std::unique_ptr<std::istream> stream_;
  Type type_;
  Encoding encoding_;
};

}  // namespace Tarsk
