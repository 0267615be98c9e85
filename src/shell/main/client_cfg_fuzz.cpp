// libFuzzer target: the runtime configuration record. A record read from text writes JSON that
// reads back to a record writing the same JSON, and its lookups answer without failing.

#include "shell/main/client_cfg.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Tarsk::ClientCfg4Runtime;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ClientCfg4Runtime cfg;
  try {
    cfg = ClientCfg4Runtime::FromJson(text);
  } catch (const Tarsk::ClientCfgError&) {
    return 0;
  }
  const std::string once = cfg.ToJson();
  if (ClientCfg4Runtime::FromJson(once).ToJson() != once) {
    Testing::FuzzFail("FromJson(ToJson()) is not stable");
  }
  for (const auto& key : cfg.GetGatewayUriKeyList()) {
    (void)cfg.GetGatewayUriValue(key);
    (void)cfg.GetUseSsl(key);
  }
  (void)cfg.GetModulePublicKey();
  return 0;
}
