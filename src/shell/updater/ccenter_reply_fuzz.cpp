// libFuzzer target: configuration-centre replies as the web-request wrappers decode them (one
// JSON object of text values into a text map; http_reply_fuzz takes the same path over HTTP).
// Checked: keys are unique, and the map encodes to JSON that decodes to the same map.
#include <set>
#include <string>

#include "platform/serializer/serializer_error.h"
#include "shell/updater/web_request.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Tarsk::MapStr map;
  try {
    map = Platform::JsonDecode<Tarsk::MapStr>(text);
  } catch (const Platform::DecodeError&) {
    return 0;
  }
  std::set<std::string> keys;
  for (const auto& kv : map)
    if (!keys.insert(kv.first).second) Testing::FuzzFail("a key twice");
  const Tarsk::MapStr back = Platform::JsonDecode<Tarsk::MapStr>(Platform::JsonEncode(map));
  if (back.size() != map.size()) Testing::FuzzFail("the map encodes to another count of entries");
  auto it = back.begin();
  for (const auto& [k, v] : map) {
    if (it->first != k || it->second != v) Testing::FuzzFail("the map encodes to other entries");
    ++it;
  }

  return 0;
}
