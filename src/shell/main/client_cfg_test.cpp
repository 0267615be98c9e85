/*
 * Checks the runtime configuration record from two sides: JSON text read by FromJson, and the
 * defaults Init sets in memory. The gateway lookups run on the records so produced, and a written
 * record is read back to compare its text. Text that is not a JSON object, or that holds a member
 * of the wrong type, has to throw ClientCfgError.
 */
#include "shell/main/client_cfg.h"

#include <gtest/gtest.h>

namespace {

using Tarsk::ClientCfg4Runtime;
using Tarsk::ClientCfgError;

TEST(ClientCfgTest, ReadsTheJsonFormAndIgnoresUnknownKeys) {
  auto cfg = ClientCfg4Runtime::FromJson(R"({
    "ListGatewayUriInfo": [ {"Name":"Dev","Value":"10.0.0.1:5000","UseSsl":false},
                            {"Name":"Oss","Value":"oss.example","UseSsl":false},
                            {"Name":"Pro","Value":"pro.example","UseSsl":true},
                            {"Name":"Pro","Value":"second","UseSsl":false} ],
    "ListChannel": ["Default","WX"], "Channel":"WX", "CurrentEnv":"Dev",
    "CCenterUrl":"http://{0}/c?{1}", "EntryClassName":"Game.Entry",
    "UpdaterMode":3, "RuntimeMode":1, "DouyinBundleVersion":"2.0.0", "Unknown":{"x":1} })");
  EXPECT_EQ(cfg.Channel, "WX");
  EXPECT_EQ(cfg.UpdaterMode, Tarsk::UpdaterMode::HostPlayMode);
  EXPECT_EQ(cfg.RuntimeMode, Tarsk::RuntimeMode::HotUpdate);
  EXPECT_EQ(cfg.GetGatewayUriValue("Dev"), "10.0.0.1:5000");
  EXPECT_EQ(cfg.GetGatewayUri("Pro"), "pro.example");  // the first of two wins
  EXPECT_TRUE(cfg.GetUseSsl("Pro"));
  EXPECT_EQ(cfg.GetGatewayUriValue("Oss"), "");  // even with an "Oss" entry
  EXPECT_TRUE(cfg.GetUseSsl("Oss"));             // even though that entry says false
  EXPECT_EQ(cfg.GetGatewayUriValue("dev"), "");  // exact match only
  EXPECT_FALSE(cfg.GetUseSsl("Nope"));
  // The key list keeps the order of the input and both Pro entries, although a lookup by name
  // answers from the first alone.
  EXPECT_EQ(cfg.GetGatewayUriKeyList(), (std::vector<std::string>{"Dev", "Oss", "Pro", "Pro"}));
  EXPECT_EQ(ClientCfg4Runtime::FromJson(cfg.ToJson()).ToJson(), cfg.ToJson());
}

TEST(ClientCfgTest, MissingMembersAreAbsentOrZero) {
  auto cfg = ClientCfg4Runtime::FromJson("{}");
  EXPECT_EQ(cfg.UpdaterMode, Tarsk::UpdaterMode::None);
  EXPECT_EQ(cfg.RuntimeMode, Tarsk::RuntimeMode::None);
  EXPECT_FALSE(cfg.CurrentEnv);
  EXPECT_FALSE(cfg.ListGatewayUriInfo);
  // CurrentEnv is absent here, so the caller supplies a key; with no gateway list the lookup still
  // answers instead of failing.
  EXPECT_EQ(cfg.GetGatewayUriValue(cfg.CurrentEnv.value_or("")), "");
  EXPECT_TRUE(cfg.GetGatewayUriKeyList().empty());
  // An explicit null reads like a missing member, for text and for a list.
  auto nulls = ClientCfg4Runtime::FromJson(R"({"Channel":null,"ListChannel":null})");
  EXPECT_FALSE(nulls.Channel);
  EXPECT_FALSE(nulls.ListChannel);
}

TEST(ClientCfgTest, WrongTypesAndBadTextFail) {
  // 4294967296 is 2 to the power 32, so a reader that narrowed it to 32 bits would get 0 and
  // accept it.
  const char* bad[] = {
      "",
      "not json",
      "[1]",
      R"({"Channel":1})",
      R"({"UpdaterMode":"HostPlayMode"})",
      R"({"UpdaterMode":1.5})",
      R"({"UpdaterMode":4294967296})",
      R"({"RuntimeMode":true})",
      R"({"ListChannel":"Default"})",
      R"({"ListChannel":[1]})",
      R"({"ListGatewayUriInfo":[1]})",
      R"({"ListGatewayUriInfo":[{"UseSsl":"yes"}]})",
      R"({"ListGatewayUriInfo":[{"Name":3}]})",
  };
  for (const char* text : bad) EXPECT_THROW(ClientCfg4Runtime::FromJson(text), ClientCfgError) << text;
}

TEST(ClientCfgTest, InitSetsTheToolingDefaultsAndKeepsTheDouyinVersion) {
  ClientCfg4Runtime cfg;
  // Set before Init, so that an Init which overwrote it would show below.
  cfg.DouyinBundleVersion = "9.9";
  cfg.Init();
  EXPECT_EQ(cfg.GetGatewayUriKeyList(), (std::vector<std::string>{"DevLocal", "Dev", "Test", "Staging", "Pro", "Oss"}));
  EXPECT_EQ(cfg.GetGatewayUriValue("Staging"), "127.0.0.1");
  EXPECT_EQ(cfg.Channel, "Default");
  EXPECT_EQ(cfg.UpdaterMode, Tarsk::UpdaterMode::HostPlayMode);
  EXPECT_EQ(cfg.CCenterUrl, "http://{0}:5000/api/ccenter/getcfg?name_space=Client|Client.{1}");
  EXPECT_EQ(cfg.DouyinBundleVersion, "9.9");
  EXPECT_EQ(Tarsk::UpdaterModeName(Tarsk::UpdaterMode::OfflinePlayMode), "OfflinePlayMode");
  // The value 9 has no name in TestMode, so its number is returned as text.
  EXPECT_EQ(Tarsk::TestModeName(static_cast<Tarsk::TestMode>(9)), "9");
}

}  // namespace
