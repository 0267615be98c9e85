/*
 * Converts the shipped runtime record from and to JSON and answers gateway lookups on it. FromJson
 * walks the keys of the root object and passes each known one to a typed reader; a mismatch ends
 * in Fail, so the caller gets a complete record or an exception. ToJson writes the same key names
 * back. The lookups scan the gateway list afresh on each call, so edits to the public members take
 * effect at once.
 */
#include "shell/main/client_cfg.h"

#include "platform/module/module_signature.h"

#include <boost/json.hpp>
#include <cctype>
#include <limits>

namespace Tarsk {

namespace json = boost::json;

namespace {

// Being noreturn, it lets the readers use a value straight after their type check.
[[noreturn]] void Fail(const std::string& what) { throw ClientCfgError("ClientCfg4Runtime: " + what); }

std::optional<std::string> ReadText(const json::value& v, const std::string& key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) Fail("\"" + key + "\" is not a text");
  return std::string(v.get_string());
}

template <class E>
E ReadEnum(const json::value& v, const std::string& key) {
  std::int64_t n = 0;
  // Boost.JSON stores 3 as int64 and turns to uint64 only above the int64 range, so
  // 18446744073709551615 fails as not an integer. 3.0 is parsed as a double and fails too.
  if (v.is_int64()) {
    n = v.get_int64();
  } else if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    n = static_cast<std::int64_t>(v.get_uint64());
  } else {
    Fail("\"" + key + "\" is not an integer");
  }
  // Checked before narrowing, which would wrap: 4294967299 would otherwise turn into 3 and pass
  // for HostPlayMode.
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
    Fail("\"" + key + "\" is out of range");
  }
  // A number in range but without an enumerator, such as 7, is kept as it is.
  return static_cast<E>(static_cast<std::int32_t>(n));
}

bool ReadBool(const json::value& v, const std::string& key) {
  if (!v.is_bool()) Fail("\"" + key + "\" is not a flag");
  return v.get_bool();
}

// The pointer goes into v and lives no longer than the parsed document. An empty list gives a
// non-null pointer, which keeps it distinct from null.
const json::array* ReadArray(const json::value& v, const std::string& key) {
  if (v.is_null()) return nullptr;
  if (!v.is_array()) Fail("\"" + key + "\" is not a list");
  return &v.get_array();
}

// The table must list the names in value order from 0, as the value is the index. With four names,
// 3 gives the last one, while 7 and -1 come back as "7" and "-1".
template <class E, std::size_t N>
std::string EnumName(E value, const char* const (&names)[N]) {
  auto i = static_cast<std::int32_t>(value);
  if (i >= 0 && static_cast<std::size_t>(i) < N) return names[i];
  return std::to_string(i);
}

// An absent text writes no key and so reads back as absent, while an empty one is written as "".
void PutText(json::object& o, const char* key, const std::optional<std::string>& v) {
  if (v) o[key] = *v;
}

}  // namespace

std::string UpdaterModeName(UpdaterMode mode) {
  static const char* const names[] = {"None", "EditorPlayMode", "OfflinePlayMode", "HostPlayMode"};
  return EnumName(mode, names);
}
std::string RuntimeModeName(RuntimeMode mode) {
  static const char* const names[] = {"None", "HotUpdate"};
  return EnumName(mode, names);
}
std::string TestModeName(TestMode mode) {
  static const char* const names[] = {"None", "TestMode1", "TestMode2", "TestMode3"};
  return EnumName(mode, names);
}

ClientCfg4Runtime ClientCfg4Runtime::FromJson(std::string_view text) {
  boost::system::error_code ec;
  // This overload reports bad text through ec instead of throwing, so that Fail can turn it into
  // ClientCfgError.
  json::value root = json::parse(text, ec);
  if (ec) Fail("not JSON (" + ec.message() + ")");
  if (!root.is_object()) Fail("not a JSON object");
  ClientCfg4Runtime cfg;
  for (const auto& kv : root.get_object()) {
    const std::string key(kv.key());
    const json::value& v = kv.value();
    if (key == "ListGatewayUriInfo") {
      if (const auto* arr = ReadArray(v, key)) {
        // Made present before the loop, so an empty JSON list yields an empty list and not an
        // absent one.
        cfg.ListGatewayUriInfo.emplace();
        for (const auto& e : *arr) {
          if (!e.is_object()) Fail("\"ListGatewayUriInfo\" holds a value that is not an object");
          // Built anew for each element, so a missing member takes its default and nothing from
          // the entry before.
          GatewayUriInfo info;
          for (const auto& m : e.get_object()) {
            const std::string mk(m.key());
            if (mk == "Name") info.Name = ReadText(m.value(), mk);
            else if (mk == "Value") info.Value = ReadText(m.value(), mk);
            else if (mk == "UseSsl") info.UseSsl = ReadBool(m.value(), mk);
          }
          cfg.ListGatewayUriInfo->push_back(std::move(info));
        }
      } else {
        cfg.ListGatewayUriInfo.reset();
      }
    } else if (key == "ListChannel") {
      if (const auto* arr = ReadArray(v, key)) {
        cfg.ListChannel.emplace();
        for (const auto& e : *arr) {
          if (!e.is_string()) Fail("\"ListChannel\" holds a value that is not a text");
          cfg.ListChannel->emplace_back(e.get_string());
        }
      } else {
        cfg.ListChannel.reset();
      }
    } else if (key == "Channel") {
      cfg.Channel = ReadText(v, key);
    } else if (key == "CurrentEnv") {
      cfg.CurrentEnv = ReadText(v, key);
    } else if (key == "CCenterUrl") {
      cfg.CCenterUrl = ReadText(v, key);
    } else if (key == "EntryClassName") {
      cfg.EntryClassName = ReadText(v, key);
    } else if (key == "UpdaterMode") {
      // The qualified name is needed because the member UpdaterMode hides the enumeration of the
      // same name inside this struct.
      cfg.UpdaterMode = ReadEnum<Tarsk::UpdaterMode>(v, key);
    } else if (key == "RuntimeMode") {
      cfg.RuntimeMode = ReadEnum<Tarsk::RuntimeMode>(v, key);
    } else if (key == "DouyinBundleVersion") {
      cfg.DouyinBundleVersion = ReadText(v, key);
    } else if (key == "ModulePublicKey") {
      cfg.ModulePublicKey = ReadText(v, key);
    } else if (key == "OssBaseUrl") {
      cfg.OssBaseUrl = ReadText(v, key);
    }
  }
  return cfg;
}

std::string ClientCfg4Runtime::ToJson() const {
  json::object o;
  if (ListGatewayUriInfo) {
    json::array arr;
    for (const auto& g : *ListGatewayUriInfo) {
      json::object e;
      PutText(e, "Name", g.Name);
      PutText(e, "Value", g.Value);
      e["UseSsl"] = g.UseSsl;
      arr.push_back(std::move(e));
    }
    o["ListGatewayUriInfo"] = std::move(arr);
  }
  if (ListChannel) {
    json::array arr;
    for (const auto& c : *ListChannel) arr.emplace_back(c);
    o["ListChannel"] = std::move(arr);
  }
  PutText(o, "Channel", Channel);
  PutText(o, "CurrentEnv", CurrentEnv);
  PutText(o, "CCenterUrl", CCenterUrl);
  PutText(o, "EntryClassName", EntryClassName);
  // Both modes are written even when 0, as numbers, the form ReadEnum accepts.
  o["UpdaterMode"] = static_cast<std::int32_t>(UpdaterMode);
  o["RuntimeMode"] = static_cast<std::int32_t>(RuntimeMode);
  PutText(o, "DouyinBundleVersion", DouyinBundleVersion);
  PutText(o, "ModulePublicKey", ModulePublicKey);
  PutText(o, "OssBaseUrl", OssBaseUrl);
  return json::serialize(o);
}

std::string ClientCfg4Runtime::GetModulePublicKey() const { return ModulePublicKey.value_or(""); }

bool ClientCfg4Runtime::UsesDemoModuleKey() const {
  std::string key = GetModulePublicKey();
  // Folds case so that a key written with capital hex digits compares like its lower-case form.
  // The unsigned char cast matters because tolower is undefined for negative values other than
  // EOF.
  for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key == Platform::kDemoModulePublicKeyHex;
}

std::string ClientCfg4Runtime::GetGatewayUri(std::string_view key) const { return GetGatewayUriValue(key); }

std::string ClientCfg4Runtime::GetGatewayUriValue(std::string_view key) const {
  if (key == "Oss" || !ListGatewayUriInfo) return "";
  for (const auto& g : *ListGatewayUriInfo) {
    // The first match ends the search even if its Value is absent, so a later entry with the same
    // name is not consulted. Entries without a name do not match, even for an empty key.
    if (g.Name && *g.Name == key) return g.Value.value_or("");
  }
  return "";
}

std::vector<std::string> ClientCfg4Runtime::GetGatewayUriKeyList() const {
  std::vector<std::string> out;
  if (!ListGatewayUriInfo) return out;
  // Unnamed entries are kept so that positions here line up with ListGatewayUriInfo.
  for (const auto& g : *ListGatewayUriInfo) out.push_back(g.Name.value_or(""));
  return out;
}

bool ClientCfg4Runtime::GetUseSsl(std::string_view env) const {
  if (env == "Oss") return true;
  if (!ListGatewayUriInfo) return false;
  for (const auto& g : *ListGatewayUriInfo) {
    if (g.Name && *g.Name == env) return g.UseSsl;
  }
  return false;
}

void ClientCfg4Runtime::Init() {
  // Replaces an existing list, so calling Init twice does not double the entries. ModulePublicKey
  // and OssBaseUrl are left as they were.
  ListGatewayUriInfo.emplace();
  for (const char* name : {"DevLocal", "Dev", "Test", "Staging", "Pro"}) {
    ListGatewayUriInfo->push_back({name, "127.0.0.1", false});
  }
  // Both lookups answer "Oss" before reading the list, so this Value and flag never reach their
  // callers: GetUseSsl("Oss") is true despite the false here. The entry does add the name to
  // GetGatewayUriKeyList.
  ListGatewayUriInfo->push_back({"Oss", "", false});
  ListChannel = std::vector<std::string>{"Default", "WX"};
  Channel = "Default";
  CurrentEnv = "Oss";
  // The {0} and {1} markers are stored as plain text; nothing in this record fills them in.
  CCenterUrl = "http://{0}:5000/api/ccenter/getcfg?name_space=Client|Client.{1}";
  UpdaterMode = Tarsk::UpdaterMode::HostPlayMode;
  RuntimeMode = Tarsk::RuntimeMode::HotUpdate;
  EntryClassName = "";
}

}  // namespace Tarsk
