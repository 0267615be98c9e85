#pragma once
// The sample logic module: an entry class with all fourteen entry operations. It logs its
// creation parameters, reads one data table, finishes "Create" after a few frames and keeps
// counting frames. When the configuration centre names a carrier it also runs a remote round
// (sample_remote.h: a ClientEngine, GuestAccessRequest and the account push). GetLanguageParam
// answers "sample.frames", "sample.created", "sample.table" and "sample.rpc" (the round's
// result, empty while it runs or without one) so the host (and tests) can see what the logic saw.
#include <any>
#include <memory>
#include <string>

#include "platform/module/module_record.h"
#include "shell/main/entry_contract.h"

namespace SampleLogic {

// Frames "Create" waits before it completes.
inline constexpr int kCreateFrames = 3;
// The data table the sample reads at creation.
inline constexpr const char* kTableName = "Item";

class Entry {
 public:
  static Platform::Task<> Create(const Tarsk::CreateParamMap& create_params);
  static Platform::Task<> Destroy();
  static void Update(float seconds);
  static void OnConfirmQuit();
  static void OnAppPause(bool pause);
  static void OnAppFocus(bool focus_status);
  static void OnTest();
  static void OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name);
  static void OnGuiButtonClick(const std::string& view_name, const std::string& button_name,
                               Engine::GameObject* go_button);
  static void OnGuiSliderValueChange(const std::string& view_name, const std::string& silder_name, float value);
  static void OnGuiMsg(Engine::GameObject* go, const std::string& msg);
  static void OnEngineMsg0(Engine::GameObject* go, const std::string& msg);
  static void OnEngineMsg1(Engine::GameObject* go, const std::string& msg, const std::any& param1);
  static std::string GetLanguageParam(const std::string& key);
};

// The module record ("Script", entry class "SampleLogic.Entry"); the host links it for runtime
// mode None, the loaded module returns it from its entry.
std::unique_ptr<Platform::ModuleRecord> DescribeModule();

}  // namespace SampleLogic
