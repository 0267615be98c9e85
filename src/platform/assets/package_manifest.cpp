/*
 * Turns manifest JSON into a checked PackageManifest and back, and holds the path and MD5 helpers
 * that go with it. Parse reads the members through small accessors that throw ManifestError with
 * the place of the fault, then runs Validate over the whole result. The public constructor takes
 * the same route through NormalizeMd5 and Validate, so both ways of building a filled manifest
 * keep the same rules. ToJson writes the fields in a fixed order, and the two Find methods search
 * the checked lists.
 */
#include "platform/assets/package_manifest.h"

#include <openssl/evp.h>

#include <array>
#include <boost/json.hpp>
#include <set>

namespace Platform {

namespace json = boost::json;

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Bytes: return "Bytes";
    case AssetKind::Text: return "Text";
    case AssetKind::AudioClip: return "AudioClip";
    case AssetKind::Template: return "Template";
  }
  // Reached for a value outside the enum. A kind added without a case above would be written out
  // as "Bytes".
  return "Bytes";
}

// Compares against AssetKindName, so reading and writing share one spelling. The match is exact:
// "bytes" gives nullopt. A new kind has to be added to this list too.
std::optional<AssetKind> ParseAssetKind(std::string_view name) {
  for (auto k : {AssetKind::Bytes, AssetKind::Text, AssetKind::AudioClip, AssetKind::Template}) {
    if (name == AssetKindName(k)) return k;
  }
  return std::nullopt;
}

// Works on bytes, so the 255 limit counts UTF-8 bytes, not characters. A backslash is refused as
// well as '/', since some platforms treat it as a separator.
bool IsSafePathSegment(std::string_view s) {
  if (s.empty() || s == "." || s == ".." || s.size() > 255) return false;
  for (char c : s) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// Checks the name segment by segment. "a//b" yields "a" and then an empty segment, which fails;
// "/a" fails on its empty first segment.
bool IsSafeRelativePath(std::string_view name) {
  if (name.empty() || name.size() > 4096) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = name.find('/', start);
    std::string_view seg = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!IsSafePathSegment(seg)) return false;
    if (slash == std::string_view::npos) return true;
    // For "a/" start becomes 2, the size of the name. substr accepts that position and gives an
    // empty segment, so a trailing slash is refused on the next pass.
    start = slash + 1;
  }
}

std::string Md5Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  // Writes the high half of each byte first: 0xAF becomes "af". MD5 fills 16 bytes, which gives 32
  // digits.
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0xF]);
  }
  return out;
}

namespace {

[[noreturn]] void Fail(const std::string& what) { throw ManifestError("manifest: " + what); }

// The reference points into the parsed JSON tree and lasts as long as that tree. Text copies the
// string out, so the manifest does not depend on it.
const json::value& Member(const json::object& o, std::string_view key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end()) Fail(where + ": missing \"" + std::string(key) + "\"");
  return it->value();
}

std::string Text(const json::object& o, std::string_view key, const std::string& where) {
  const auto& v = Member(o, key, where);
  if (!v.is_string()) Fail(where + ": \"" + std::string(key) + "\" is not a text");
  return std::string(v.get_string());
}

const json::array& Array(const json::object& o, std::string_view key) {
  const auto& v = Member(o, key, "package");
  if (!v.is_array()) Fail("\"" + std::string(key) + "\" is not an array");
  return v.get_array();
}

// Brings digits to lower case before testing them, so "AB" and "ab" are stored alike and compare
// equal, also with the output of Md5Hex.
std::string NormalizeMd5(std::string md5, const std::string& where) {
  if (md5.size() != 32) Fail(where + ": MD5 is not 32 hex digits");
  for (char& c : md5) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) Fail(where + ": MD5 is not 32 hex digits");
  }
  return md5;
}

}  // namespace

PackageManifest::PackageManifest(std::string package_name, std::string package_version,
                                 std::vector<ManifestFile> files, std::vector<ManifestAsset> assets)
    : package_name_(std::move(package_name)),
      package_version_(std::move(package_version)),
      files_(std::move(files)),
      assets_(std::move(assets)) {
  for (auto& f : files_) f.MD5 = NormalizeMd5(f.MD5, "file \"" + f.Name + "\"");
  Validate();
}

void PackageManifest::Validate() const {
  if (!IsSafePathSegment(package_name_)) Fail("bad package name \"" + package_name_ + "\"");
  if (!IsSafePathSegment(package_version_)) Fail("bad package version \"" + package_version_ + "\"");
  // The set holds views into files_, which stays unchanged while this const method runs. It serves
  // both the duplicate test here and the asset lookup below.
  std::set<std::string_view> names;
  std::uint64_t total = 0;
  for (const auto& f : files_) {
    // Each size is bounded before it is added, so the sum cannot wrap.
    if (f.Size > MaxTotalSize || (total += f.Size) > MaxTotalSize)
      Fail("file sizes add up to more than " + std::to_string(MaxTotalSize) + " bytes");
    if (!IsSafeRelativePath(f.Name)) Fail("file name \"" + f.Name + "\" leaves the package folder or is empty");
    // A listed file with this name would land on the manifest's own place in the package folder.
    if (f.Name == FileName) Fail("file name \"" + f.Name + "\" is reserved");
    if (!names.insert(f.Name).second) Fail("file \"" + f.Name + "\" listed twice");
  }
  std::set<std::string_view> locations;
  for (const auto& a : assets_) {
    if (a.Location.empty()) Fail("asset with an empty location");
    if (!locations.insert(a.Location).second) Fail("asset \"" + a.Location + "\" listed twice");
    // Needs the complete set of names, so the files are checked before the assets. Two assets may
    // name the same file; a repeated location is refused above.
    if (!names.count(a.File)) Fail("asset \"" + a.Location + "\" names unknown file \"" + a.File + "\"");
  }
}

PackageManifest PackageManifest::Parse(std::string_view text) {
  boost::system::error_code ec;
  // With the error code, malformed text is reported through ec and leaves here as a ManifestError
  // like the other faults.
  json::value root = json::parse(text, ec);
  if (ec) Fail("not JSON (" + ec.message() + ")");
  if (!root.is_object()) Fail("not a JSON object");
  const auto& o = root.get_object();
  PackageManifest m;
  m.package_name_ = Text(o, "PackageName", "package");
  m.package_version_ = Text(o, "PackageVersion", "package");
  std::size_t i = 0;
  for (const auto& fv : Array(o, "Files")) {
    std::string where = "Files[" + std::to_string(i++) + "]";
    if (!fv.is_object()) Fail(where + " is not an object");
    const auto& fo = fv.get_object();
    ManifestFile f;
    f.Name = Text(fo, "Name", where);
    const auto& size = Member(fo, "Size", where);
    // The parser gives an ordinary number such as 1234 as int64 and uses uint64 only above
    // INT64_MAX, so both are accepted. -1 and 1.0 fail. Sizes over the bound pass here and are
    // stopped by Validate.
    if (size.is_uint64()) {
      f.Size = size.get_uint64();
    } else if (size.is_int64() && size.get_int64() >= 0) {
      f.Size = static_cast<std::uint64_t>(size.get_int64());
    } else {
      Fail(where + ": \"Size\" is not a non-negative integer");
    }
    f.MD5 = NormalizeMd5(Text(fo, "MD5", where), where);
    m.files_.push_back(std::move(f));
  }
  i = 0;
  for (const auto& av : Array(o, "Assets")) {
    std::string where = "Assets[" + std::to_string(i++) + "]";
    if (!av.is_object()) Fail(where + " is not an object");
    const auto& ao = av.get_object();
    ManifestAsset a;
    a.Location = Text(ao, "Location", where);
    a.File = Text(ao, "File", where);
    auto kind = ParseAssetKind(Text(ao, "Kind", where));
    if (!kind) Fail(where + ": unknown \"Kind\"");
    a.Kind = *kind;
    m.assets_.push_back(std::move(a));
  }
  // The fields were filled in directly, bypassing the public constructor, so the rules on names,
  // duplicates and total size are applied here before the manifest is returned.
  m.Validate();
  return m;
}

// Boost.JSON objects keep insertion order, so the order of these assignments is the order of keys
// in the text.
std::string PackageManifest::ToJson() const {
  json::object o;
  o["PackageName"] = package_name_;
  o["PackageVersion"] = package_version_;
  json::array files;
  for (const auto& f : files_) {
    json::object fo;
    fo["Name"] = f.Name;
    fo["Size"] = f.Size;
    fo["MD5"] = f.MD5;
    files.push_back(std::move(fo));
  }
  o["Files"] = std::move(files);
  json::array assets;
  for (const auto& a : assets_) {
    json::object ao;
    ao["Location"] = a.Location;
    ao["File"] = a.File;
    ao["Kind"] = AssetKindName(a.Kind);
    assets.push_back(std::move(ao));
  }
  o["Assets"] = std::move(assets);
  return json::serialize(o);
}

// A linear search; names are unique in a validated manifest, so the first match is the only one.
// The pointer refers into files_ and must not be used after the manifest is destroyed or assigned
// to.
const ManifestFile* PackageManifest::FindFile(std::string_view name) const {
  for (const auto& f : files_) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

const ManifestAsset* PackageManifest::FindAsset(std::string_view location) const {
  for (const auto& a : assets_) {
    if (a.Location == location) return &a;
  }
  return nullptr;
}

}  // namespace Platform
