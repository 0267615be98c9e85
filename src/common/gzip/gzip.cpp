/*
 * Packs a folder tree into one gzip archive and unpacks it, both ways through a plain container
 * file, TempFile, that is removed again afterwards. Compress lists the files, appends them one by
 * one to the container and then deflates it as a whole. Decompress inflates the archive into the
 * container first and then walks it entry by entry with Reader. A GZipResult gathers entries,
 * sizes and Errors on the way; its TempFile and ZipFile must be set before ReadEntries runs, since
 * SafeTarget compares targets with them.
 */
#include "common/gzip/gzip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/gzip/gzip_utils.h"
#include "platform/assets/package_manifest.h"

namespace Tarsk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 256 * 1024;
// Counted without the line feed: 4095 bytes pass, 4096 do not.
constexpr std::size_t kMaxHeaderLine = 4095;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// An empty string would turn into "/", so callers deal with an empty folder before this.
std::string FolderText(std::string s) {
  s = Slashes(std::move(s));
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Gives paths one spelling so that they can be compared as text; weakly_canonical also takes paths
// whose last parts do not exist yet. On an error the path comes back unchanged.
std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

struct Listed {
  std::string local;
  std::string relative;
};

// A folder's own files in byte order of their names, then each subfolder the same way. Symbolic
// links to folders are not followed (no cycles); links to files are packed as the file.
void ListFiles(const std::string& folder, const std::string& relative, const std::string& dest_canonical,
               const std::string& zip_name, std::vector<Listed>& out, bool& errors) {
  std::vector<std::string> files, dirs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A code of its own for the entry, so one whose type cannot be read is passed over without
    // ending the loop through ec.
    std::error_code sec;
    if (it->is_symlink(sec)) {
      // is_regular_file follows the link, so a dangling link adds nothing.
      if (fs::is_regular_file(it->path(), sec)) files.push_back(name);
    } else if (it->is_directory(sec)) {
      dirs.push_back(name);
    } else if (it->is_regular_file(sec)) {
      files.push_back(name);
    }
  }
  if (ec) errors = true;
  std::sort(files.begin(), files.end());
  std::sort(dirs.begin(), dirs.end());
  // The names are skipped in the destination folder alone; a file of the same name in another
  // folder is still packed.
  const bool holds_archive = Canonical(folder) == dest_canonical;
  for (const auto& f : files) {
    if (holds_archive && (f == zip_name || f == zip_name + ".tmp")) continue;
    out.push_back({folder + f, relative + f});
  }
  for (const auto& d : dirs) ListFiles(folder + d + "/", relative + d + "/", dest_canonical, zip_name, out, errors);
}

// Copies exactly `length` bytes of `in` after the header; false (container rolled back) on failure.
bool AppendEntry(std::FILE* container, const Listed& file, std::int32_t index, GZipFileInfo& info,
                 std::vector<std::uint8_t>& buf) {
  if (file.relative.find_first_of("\r\n") != std::string::npos) return false;  // would break the header line
  FilePtr in(std::fopen(file.local.c_str(), "rb"));
  if (!in) return false;
  struct stat st {};
  // Asks the open handle, not the path, so size and date belong to the very file that is read.
  if (fstat(fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Length is a 32-bit field: 2147483647 bytes still fit, one more fails the entry.
  if (st.st_size > std::numeric_limits<std::int32_t>::max()) return false;
  try {
    // Whole seconds become ticks on top of the epoch: tv_sec 60 gives UnixEpochTicks + 60 *
    // TicksPerSecond. Fractions of a second are dropped.
    info.ModifiedDate = Platform::DateTime(Platform::DateTime::UnixEpochTicks +
                                           std::int64_t{st.st_mtim.tv_sec} * Platform::DateTime::TicksPerSecond);
  } catch (const std::out_of_range&) {
    return false;
  }
  info.Index = index;
  info.RelativePath = file.relative;
  info.Length = static_cast<std::int32_t>(st.st_size);
  info.LocalPath = file.local;
  // The rollback point, taken before the header goes out.
  const long start = std::ftell(container);
  const std::string header = std::to_string(index) + "," + info.RelativePath + "," + info.ModifiedDate.ToJsonText() +
                             "," + std::to_string(info.Length) + "\n";
  bool ok = std::fwrite(header.data(), 1, header.size(), container) == header.size();
  // The header already promises Length bytes, so a file that has grown is cut there and one that
  // has shrunk fails on the short read. With 300000 bytes and a 262144-byte buffer the passes copy
  // 262144 and then 37856.
  std::int64_t left = info.Length;
  while (ok && left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, buf.size()));
    const std::size_t got = std::fread(buf.data(), 1, want, in.get());
    if (got != want || std::fwrite(buf.data(), 1, got, container) != got) ok = false;
    left -= static_cast<std::int64_t>(got);
  }
  ok = ok && std::fputc('\n', container) != EOF;
  if (!ok) {
    // Leave the container as it was before this entry.
    std::fflush(container);
    // The flush comes first so that no buffered bytes land after the cut; the seek makes the next
    // entry start at the old end instead of leaving a gap.
    if (start >= 0 && ftruncate(fileno(container), start) == 0) std::fseek(container, start, SEEK_SET);
  }
  return ok;
}

// Buffered reader over the container.
class Reader {
 public:
  // Borrows f: the caller closes it and keeps it open while the reader is in use.
  explicit Reader(std::FILE* f) : f_(f), buf_(kChunk) {}
  int Get() {
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  int Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_];
  }
  enum class Line { Ok, End, Bad };
  // One line without its line feed; Bad for a line over 4095 bytes or cut by the end.
  Line ReadLine(std::string& line) {
    line.clear();
    while (true) {
      // Running out at the start of a line is a regular end; running out after some bytes means
      // the line feed is missing.
      if (pos_ == len_ && !Fill()) return line.empty() ? Line::End : Line::Bad;
      const std::uint8_t* b = buf_.data() + pos_;
      const auto* lf = static_cast<const std::uint8_t*>(std::memchr(b, '\n', len_ - pos_));
      const std::size_t n = lf ? static_cast<std::size_t>(lf - b) : len_ - pos_;
      // Tested before the append, so input without line feeds cannot grow the string past the
      // limit.
      if (line.size() + n > kMaxHeaderLine) return Line::Bad;
      line.append(reinterpret_cast<const char*>(b), n);
      pos_ += n;
      if (lf) {
        ++pos_;
        return Line::Ok;
      }
    }
  }
  // Hands the next `n` bytes to `sink`; returns how many there were.
  template <class Sink>
  std::int64_t Read(std::int64_t n, Sink&& sink) {
    std::int64_t done = 0;
    while (done < n) {
      if (pos_ == len_ && !Fill()) break;
      const std::size_t take = static_cast<std::size_t>(std::min<std::int64_t>(n - done, len_ - pos_));
      // The pointer leads into buf_ and holds for this call only; an entry that crosses a buffer's
      // end arrives in several pieces.
      sink(buf_.data() + pos_, take);
      pos_ += take;
      done += static_cast<std::int64_t>(take);
    }
    return done;
  }
  // fread comes back short on an error just as at the end, so this tells the two apart.
  bool Failed() const { return std::ferror(f_) != 0; }

 private:
  // Unread bytes lie between pos_ and len_. Call it only when the two are equal, or unread bytes
  // are overwritten.
  bool Fill() {
    pos_ = 0;
    len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
    return len_ > 0;
  }
  std::FILE* f_;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// The whole text has to be the number: "12x", " 12" and "+12" fail, as does a value beyond 32
// bits. "-3" passes, hence the extra test on Length.
bool ParseInt(std::string_view s, std::int32_t& v) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Index up to the first comma, length after the last, the date (which holds no comma) before that,
// the path in between, so paths may hold commas.
bool ParseHeader(const std::string& line, GZipFileInfo& info) {
  // In "0,a,b.txt,01/02/2024 03:04:05,12" the first comma ends index 0, the last one starts length
  // 12, the one before it starts the date, and "a,b.txt" is left as the path.
  const std::size_t first = line.find(',');
  const std::size_t last = line.rfind(',');
  // Past this test last is at least 1, so last - 1 below cannot wrap round.
  if (first == std::string::npos || last == first) return false;
  const std::size_t date = line.rfind(',', last - 1);
  // "0,x,5" stops here: the comma before the last is already the first, which leaves no room for a
  // date.
  if (date == std::string::npos || date <= first) return false;
  if (!ParseInt(std::string_view(line).substr(0, first), info.Index)) return false;
  if (!ParseInt(std::string_view(line).substr(last + 1), info.Length) || info.Length < 0) return false;
  try {
    info.ModifiedDate = Platform::DateTime::ParseJsonText(std::string_view(line).substr(date + 1, last - date - 1));
  } catch (const std::exception&) {
    return false;
  }
  // Backslashes have to be turned before SafeTarget splits the path at "/".
  info.RelativePath = Slashes(line.substr(first + 1, date - first - 1));
  return true;
}

// A relative path that stays below `dest`: plain segments only, no drive prefix, no symbolic link on
// the way, and not the archive or its container.
bool SafeTarget(const std::string& dest, const std::string& path, const GZipResult& r) {
  if (!Platform::IsSafeRelativePath(path)) return false;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return false;
  // Grows by one segment a turn: for dest "out/" and path "a/b.txt" it looks at "out/a", then at
  // "out/a/b.txt", so a link in the last place is refused as well.
  std::string cur = dest;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    cur.append(path, start, slash - start);
    std::error_code ec;
    // symlink_status describes the link itself, where status would follow it.
    const fs::file_status st = fs::symlink_status(cur, ec);
    if (fs::is_symlink(st)) return false;
    if (ec || !fs::exists(st)) break;
    cur += '/';
    start = slash + 1;
  }
  // Writing over the container would destroy the data still being read.
  const std::string target = Canonical(dest + path);
  return target != Canonical(r.TempFile) && target != Canonical(r.ZipFile);
}

void ReadEntries(std::FILE* container, const std::string& dest, GZipResult& r) {
  Reader in(container);
  std::string line;
  auto discard = [](const std::uint8_t*, std::size_t) {};
  while (true) {
    const Reader::Line got = in.ReadLine(line);
    if (got == Reader::Line::End) break;
    if (got == Reader::Line::Bad) {
      r.Errors = true;
      break;
    }
    // The line feed after a skipped body is left unread and turns up here as an empty line.
    if (line.empty()) continue;
    GZipFileInfo info;
    if (!ParseHeader(line, info)) {
      // Without a parsed length there is nothing to skip by, so reading resumes at the next line,
      // and Files gets no entry.
      r.Errors = true;
      continue;
    }
    if (!SafeTarget(dest, info.RelativePath, r)) {
      r.Errors = true;
      // The body has to be consumed, or its bytes would be taken for headers.
      const bool whole = in.Read(info.Length, discard) == info.Length;
      r.Files.push_back(std::move(info));
      if (!whole) break;
      continue;
    }
    info.LocalPath = dest + info.RelativePath;
    info.RestoreRequested = true;
    std::error_code ec;
    fs::create_directories(fs::path(info.LocalPath).parent_path(), ec);
    FilePtr out(std::fopen(info.LocalPath.c_str(), "wb"));
    // Remembered because out is empty by the time of the removal below; a file that could not be
    // opened must not be deleted.
    const bool opened = out != nullptr;
    bool write_ok = opened;
    // Consumes the body even when the file did not open or a write failed, so that the next header
    // is found.
    const std::int64_t copied = in.Read(info.Length, [&](const std::uint8_t* p, std::size_t n) {
      if (write_ok && std::fwrite(p, 1, n, out.get()) != n) write_ok = false;
    });
    // fclose flushes, so a full disk may show up only here. It stands first in the expression, so
    // it runs even when write_ok is already false.
    if (out) write_ok = (std::fclose(out.release()) == 0) && write_ok;
    const bool whole = copied == info.Length;
    info.Restored = write_ok && whole;
    if (!info.Restored && opened) std::remove(info.LocalPath.c_str());  // no partial file
    r.Files.push_back(std::move(info));
    if (!whole) {
      r.Errors = true;
      break;
    }
    // Peeks first, since without a separator this byte belongs to the next header.
    if (in.Peek() == '\n') in.Get();
  }
  if (in.Failed()) r.Errors = true;
}

}  // namespace

GZipResult GZip::Compress(std::string lpSourceFolder, std::string lpDestFolder, const std::string& zipFileName) {
  std::error_code ec;
  if (!fs::is_directory(lpSourceFolder, ec))
    throw std::runtime_error("压缩文件目录不能为空！lpSourceFolder" + lpSourceFolder);
  const std::string source = FolderText(lpSourceFolder);
  const std::string dest = lpDestFolder.empty() ? source : FolderText(lpDestFolder);
  // Outside the try block, so a destination that cannot be created throws to the caller instead of
  // setting Errors.
  fs::create_directories(dest);

  GZipResult r;
  r.TempFile = dest + zipFileName + ".tmp";
  r.ZipFile = dest + zipFileName;
  std::vector<Listed> listed;
  ListFiles(source, "", Canonical(dest), zipFileName, listed, r.Errors);
  // With nothing to pack no archive is written, one already there is left as it is, and
  // TempFileDeleted stays false.
  if (listed.empty()) return r;

  try {
    {
      FilePtr container(std::fopen(r.TempFile.c_str(), "wb"));
      if (!container) throw std::runtime_error("cannot create " + r.TempFile);
      std::vector<std::uint8_t> buf(kChunk);
      std::int32_t n = 0;
      for (const Listed& file : listed) {
        GZipFileInfo info;
        // n moves on only for entries that were written, so the indices have no gaps: if the
        // second of three files fails, the other two get 0 and 1.
        if (!AppendEntry(container.get(), file, n, info, buf)) {
          r.Errors = true;
          continue;
        }
        info.AddedToTempFile = true;
        r.Files.push_back(std::move(info));
        ++n;
        r.TempFileSize = std::ftell(container.get());
      }
      r.FileCount = n;
      // Closed by hand because FileCloser drops the result, and buffered bytes must be out before
      // the container is opened again.
      if (std::fclose(container.release()) != 0) throw std::runtime_error("cannot write " + r.TempFile);
    }
    if (r.FileCount > 0) {
      try {
        FilePtr in(std::fopen(r.TempFile.c_str(), "rb"));
        FilePtr out(std::fopen(r.ZipFile.c_str(), "wb"));
        if (!in || !out) throw std::runtime_error("cannot open " + r.ZipFile);
        GZipUtils::DeflateFile(in.get(), [&](const std::uint8_t* p, std::size_t n) {
          if (std::fwrite(p, 1, n, out.get()) != n) throw std::runtime_error("cannot write " + r.ZipFile);
        });
        // Closed before file_size, which would miss bytes still in the buffer.
        if (std::fclose(out.release()) != 0) throw std::runtime_error("cannot write " + r.ZipFile);
        r.ZipFileSize = static_cast<std::int64_t>(fs::file_size(r.ZipFile));
        // The share saved, cut toward zero: 1000 bytes packed into 250 give 75, 200 into 250 give
        // -25. TempFileSize is not zero here, as at least one header was written.
        r.CompressionPercent = static_cast<std::int32_t>(static_cast<double>(r.TempFileSize - r.ZipFileSize) /
                                                         static_cast<double>(r.TempFileSize) * 100.0);
      } catch (const std::exception&) {
        r.Errors = true;
      }
    }
  } catch (const std::exception&) {
    r.Errors = true;
  }
  // Reached after success and failure alike, since the handlers above swallow std::exception.
  std::remove(r.TempFile.c_str());
  r.TempFileDeleted = !fs::exists(r.TempFile, ec);
  if (!r.TempFileDeleted) r.Errors = true;
  return r;
}

GZipResult GZip::Decompress(std::string lpSourceFolder, std::string lpDestFolder, const std::string& zipFileName,
                            std::uint64_t max_output) {
  std::error_code ec;
  if (!fs::is_directory(lpSourceFolder, ec))
    throw std::runtime_error("解压文件目录不能为空！lpSourceFolder=" + lpSourceFolder);
  const std::string source = FolderText(lpSourceFolder);
  const std::string zip_path = source + zipFileName;
  if (!fs::is_regular_file(zip_path, ec)) throw FileNotFoundError("解压文件不存在！zip_file_path=" + zip_path);
  const std::string dest = lpDestFolder.empty() ? source : FolderText(lpDestFolder);
  fs::create_directories(dest);

  GZipResult r;
  // The container goes beside the archive, not into dest.
  r.TempFile = source + zipFileName + ".tmp";
  r.ZipFile = zip_path;
  r.ZipFileSize = static_cast<std::int64_t>(fs::file_size(zip_path));
  try {
    FilePtr in(std::fopen(r.ZipFile.c_str(), "rb"));
    FilePtr out(std::fopen(r.TempFile.c_str(), "wb"));
    if (!in || !out) throw std::runtime_error("cannot open " + r.TempFile);
    try {
      GZipUtils::InflateFile(
          in.get(),
          [&](const std::uint8_t* p, std::size_t n) {
            if (std::fwrite(p, 1, n, out.get()) != n) throw std::runtime_error("cannot write " + r.TempFile);
          },
          max_output);
    } catch (const std::exception&) {
      r.Errors = true;  // what came out before the damage is still read
    }
    // Flushes the container before it is opened again for reading.
    if (std::fclose(out.release()) != 0) r.Errors = true;
    FilePtr container(std::fopen(r.TempFile.c_str(), "rb"));
    if (!container) throw std::runtime_error("cannot open " + r.TempFile);
    r.TempFileSize = static_cast<std::int64_t>(fs::file_size(r.TempFile));
    ReadEntries(container.get(), dest, r);
  } catch (const std::exception&) {
    r.Errors = true;
  }
  std::remove(r.TempFile.c_str());
  r.TempFileDeleted = !fs::exists(r.TempFile, ec);
  if (!r.TempFileDeleted) r.Errors = true;
  // Counts refused and unrestored entries too, but not lines that failed to parse as a header.
  r.FileCount = static_cast<std::int32_t>(r.Files.size());
  return r;
}

}  // namespace Tarsk
