/*
 * Reads delimited text into rows of strings and writes rows of optional strings back out as quoted
 * text. A constructed parser holds an open, rewindable stream, and GetListCsvData loads it whole
 * from the start before splitting, so it can be called again until Dispose drops the stream.
 * Writing uses no instance: SaveCsvFile checks its arguments, opens the file and hands the rows
 * through WriteCsvVeiw to WriteCsvLine. Reading takes its separator from the instance, writing
 * from the static settings, so changing one does not change the other.
 */
#include "common/csv/csv_parser.h"

#include <filesystem>
#include <stdexcept>

namespace Tarsk {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The state is cleared first because seekg fails on a stream whose fail bit is set; a stream
// already read to its end is therefore still accepted.
void Check(std::istream& s) {
  s.clear();
  s.seekg(0);
  if (s.fail()) throw std::invalid_argument("The supplied stream cannot seek.");
}

}  // namespace

CsvParser::CsvParser(const std::string& filePath, Encoding encoding)
    : type_(Type::File), encoding_(encoding) {
  std::error_code ec;
  // With the error_code overload a path that cannot be examined yields false instead of a
  // filesystem exception, so it is reported as not existing, and so is a directory.
  if (!std::filesystem::is_regular_file(filePath, ec))
    throw FileNotFoundError("The file '" + filePath + "' does not exist.");
  auto f = std::make_unique<std::ifstream>(filePath, std::ios::binary);
  if (!*f) throw std::runtime_error("cannot open " + filePath);
  stream_ = std::move(f);
}

CsvParser::CsvParser(std::unique_ptr<std::istream> stream, Encoding encoding)
    : stream_(std::move(stream)), type_(Type::Stream), encoding_(encoding) {
  if (!stream_) throw std::invalid_argument("The supplied stream is null.");
  Check(*stream_);
}

CsvParser::CsvParser(std::unique_ptr<std::istream> stream, Encoding encoding, char yourSeparator)
    : CsvParser(std::move(stream), encoding) {
  CsvSeparator = yourSeparator;
}

CsvParser::~CsvParser() = default;

void CsvParser::Dispose() { stream_.reset(); }

std::vector<std::vector<std::string>> CsvParser::GetListCsvData() {
  if (!stream_) throw std::logic_error("CsvParser: the source is closed");
  // An earlier call leaves the end and fail bits set, and without clearing them the seek would
  // fail and no data would be read.
  stream_->clear();
  stream_->seekg(0);
  std::string data;
  {
    std::string chunk(1 << 20, '\0');
    // The last read comes up short and sets the fail bit, so gcount decides whether bytes still
    // arrived. For 1,500,000 bytes the chunks are 1,048,576 and 451,424, then a read of 0 ends the
    // loop.
    while (stream_->read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || stream_->gcount() > 0)
      data.append(chunk, 0, static_cast<std::size_t>(stream_->gcount()));
    if (stream_->bad()) throw std::runtime_error("CsvParser: read error");
  }
  std::vector<std::vector<std::string>> rows;
  const char* p = data.data();
  const char* const end = p + data.size();
  if (data.starts_with(kBom)) p += kBom.size();
  const char sep = CsvSeparator;
  while (p < end) {
    std::vector<std::string> row;
    const char* field = p;
    while (p < end && *p != '\n' && *p != '\r') {
      if (*p == sep) {
        row.emplace_back(field, p);
        field = p + 1;
      }
      ++p;
    }
    // The text after the last separator is a field even when empty, so "a," gives "a" and "".
    row.emplace_back(field, p);
    rows.push_back(std::move(row));
    // CRLF counts as one break. A break at the very end leaves p at end, so "a\n" is one row, not
    // two.
    if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
  }
  return rows;
}

void CsvParser::SaveCsvFile(const std::string& yourFilePath, const Rows* yourDataSouse, bool isAppend,
                            Encoding yourEncode) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool exists = fs::exists(yourFilePath, ec);
  if (isAppend && !exists) throw std::runtime_error("in Append mode the FilePath must exist");
  if (!isAppend && !exists) {
    // Both "/" and "\" separate folders.
    const std::size_t cut = yourFilePath.find_last_of("/\\");
    if (cut == std::string::npos) throw std::runtime_error("find error in your FilePath");
    // For "/x.csv" the cut is at 0 and substr would give an empty name, so the root folder is
    // named explicitly.
    const std::string dir = cut == 0 ? std::string("/") : yourFilePath.substr(0, cut);
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("the FilePath or the Directory it not exist");
  }
  // This must come before the open, which would truncate an existing file.
  if (!yourDataSouse) throw std::runtime_error("your DataSouse is null");
  std::ofstream out(yourFilePath, std::ios::binary | (isAppend ? std::ios::app : std::ios::trunc));
  if (!out) throw std::runtime_error("cannot open " + yourFilePath);
  // The size is taken before anything is written, so an append to an existing but empty file still
  // gets the mark. If the size cannot be read, file_size returns its maximum value and no mark is
  // added.
  if (yourEncode == Encoding::Utf8Bom && (!isAppend || fs::file_size(yourFilePath, ec) == 0))
    out.write(kBom.data(), static_cast<std::streamsize>(kBom.size()));
  WriteCsvVeiw(*yourDataSouse, out);
  // Closing flushes the buffered bytes, so a failed write may only show up in the test after it.
  out.close();
  if (out.fail()) throw std::runtime_error("cannot write " + yourFilePath);
}

void CsvParser::SaveCsvFile(const std::string& yourFilePath, const Rows* yourDataSouse) {
  SaveCsvFile(yourFilePath, yourDataSouse, false, DefaultEncoding);
}

void CsvParser::WriteCsvVeiw(const Rows& yourListCsvData, std::ostream& writer) {
  for (const Row& row : yourListCsvData) WriteCsvLine(row, writer);
}

void CsvParser::WriteCsvLine(const Row& fields, std::ostream& writer) {
  const char s = DefaultCsvSeparator;
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += s;
    // The separator has already been added, so an absent field keeps its column.
    if (!fields[i]) continue;
    const std::string& f = *fields[i];
    // A lone CR or LF is quoted as well: unquoted, every reader would split the row there.
    const char specials[] = {s, '\r', '\n', IsSaveAsExcel ? '"' : s, '\0'};
    const bool quote = f.find_first_of(specials) != std::string::npos || (!IsSaveAsExcel && f.starts_with('"'));
    if (!quote) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += '\n';
  writer.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Opening for both input and output does not create a file, so an append-mode open creates it
// first without altering existing content, and is closed again before the real open.
std::unique_ptr<std::fstream> CsvParser::OpenFile(const std::string& filePath) {
  try {
    { std::ofstream touch(filePath, std::ios::binary | std::ios::app); }
    auto f = std::make_unique<std::fstream>(filePath, std::ios::binary | std::ios::in | std::ios::out);
    if (!*f) return nullptr;
    return f;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace Tarsk
