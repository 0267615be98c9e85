#pragma once
// GZip: packs every file below a folder into one gzip archive of a simple container and unpacks it.
//
// Container (the archive's content after decompression): per file, a header line
// "Index,RelativePath,MM/dd/yyyy HH:mm:ss,Length\n" (the date is the UTC last write time), then
// exactly Length bytes and one "\n". Files are listed in byte order of their names, a folder's own
// files before its subfolders, so the same tree packs to the same container. The archive and its
// ".tmp" are never packed into themselves.
//
// Per-file problems do not throw: they set `Errors` (or leave `Restored` false) in the result. An
// entry whose path is absolute, holds a "." or ".." segment, a drive prefix or a NUL, or would pass
// through a symbolic link below the destination is listed but never written. A truncated entry
// leaves no file. A missing source folder or archive throws (see below).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/file_not_found_error.h"
#include "platform/serializer/date_time.h"

namespace Tarsk {

struct GZipFileInfo {
  std::int32_t Index = 0;
  std::string RelativePath;  // "/"-separated, relative to the packed folder
  Platform::DateTime ModifiedDate;
  std::int32_t Length = 0;
  bool AddedToTempFile = false;
  bool RestoreRequested = false;  // the entry's path is safe to write
  bool Restored = false;
  std::string LocalPath;  // source path (packing) or destination path (unpacking)
  std::string Folder;     // never set
};

struct GZipResult {
  std::vector<GZipFileInfo> Files;  // the entries written (packing) or listed (unpacking)
  std::int32_t FileCount = 0;
  std::int64_t TempFileSize = 0;
  std::int64_t ZipFileSize = 0;
  std::int32_t CompressionPercent = 0;  // may be negative for tiny inputs
  std::string TempFile;
  std::string ZipFile;
  bool TempFileDeleted = false;
  bool Errors = false;
};

class GZip {
 public:
  // Packs lpSourceFolder into lpDestFolder + zipFileName (the source folder when lpDestFolder is
  // empty). Throws std::runtime_error "压缩文件目录不能为空！lpSourceFolder<path>" for a missing source.
  static GZipResult Compress(std::string lpSourceFolder, std::string lpDestFolder, const std::string& zipFileName);
  // Unpacks lpSourceFolder + zipFileName below lpDestFolder (the source folder when empty). Throws
  // std::runtime_error "解压文件目录不能为空！lpSourceFolder=<path>" for a missing source folder and
  // FileNotFoundError "解压文件不存在！zip_file_path=<path>" for a missing archive. `max_output`
  // bounds the decompressed container (0 = no bound).
  static GZipResult Decompress(std::string lpSourceFolder, std::string lpDestFolder, const std::string& zipFileName,
                               std::uint64_t max_output = 0);
};

}  // namespace Tarsk
