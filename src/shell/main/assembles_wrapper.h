#pragma once
// AssemblesWrapper: the entry bindings of one loaded logic module. Create finds the entry class,
// binds its fourteen entry operations by name (each one that does not bind stays empty after
// its warning), sets Created and runs "Create"; from then on every forwarder reaches the logic,
// also while the task of "Create" is still pending. Destroy awaits "Destroy" and drops every
// binding. The wrapper keeps the module (and so its code) alive until it is destroyed.
#include <any>
#include <functional>
#include <string>

#include "platform/module/module.h"
#include "platform/task/task.h"
#include "shell/main/entry_contract.h"

namespace Tarsk {

class AssemblesWrapper {
 public:
  using CreateParamList = CreateParamMap;

  std::string EntryClassName;
  bool DelayCreate = false;
  bool Created = false;  // set just before "Create" is called; never cleared
  CreateParamMap CreateParams;

  std::function<Entry::Create> FuncOnCreate;
  std::function<Entry::Destroy> FuncOnDestroy;
  std::function<Entry::Update> FuncOnUpdate;
  std::function<Entry::OnConfirmQuit> FuncOnConfirmQuit;
  std::function<Entry::OnAppPause> FuncOnAppPause;
  std::function<Entry::OnAppFocus> FuncOnAppFocus;
  std::function<Entry::OnTest> FuncOnTest;
  std::function<Entry::OnGuiCreateCom> FuncOnGuiCreateCom;
  std::function<Entry::OnGuiButtonClick> FuncOnGuiButtonClick;
  std::function<Entry::OnGuiSliderValueChange> FuncOnGuiSliderValueChange;
  std::function<Entry::OnGuiMsg> FuncOnGuiMsg;
  std::function<Entry::OnEngineMsg0> FuncOnEngineMsg0;
  std::function<Entry::OnEngineMsg1> FuncOnEngineMsg1;
  std::function<Entry::GetLanguageParam> FuncGetLanguageParam;

  // Fails (the task) without binding anything when ass_entry is absent or lacks the entry class;
  // fails after Created is set when "Create" did not bind or its task fails.
  Platform::Task<> Create(bool delay_create, Platform::Module ass_entry, std::string entry_class_name,
                          CreateParamMap create_params);
  // With DelayCreate: sets Created and runs "Create"; otherwise a completed task.
  Platform::Task<> OnDelayCreate();
  // Awaits "Destroy" when bound, then drops every binding (Created keeps its value). The wrapper
  // must stay alive until the task completes.
  Platform::Task<> Destroy();

  // Forwarders: call the binding only when it is present and Created is set.
  void OnUpdate(float tm);
  void OnAppPause(bool pause);
  void OnAppFocus(bool focus_status);
  void OnTest();
  void OnConfirmQuit();
  void OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name);
  void OnGuiButtonClick(const std::string& view_name, const std::string& button_name, Engine::GameObject* go_button);
  void OnGuiSliderValueChange(const std::string& view_name, const std::string& silder_name, float value);
  void OnGuiMsg(Engine::GameObject* go, const std::string& msg);
  void OnEngineMsg0(Engine::GameObject* go, const std::string& msg);
  void OnEngineMsg1(Engine::GameObject* go, const std::string& msg, const std::any& param1);
  // The binding's answer when bound and created, else the empty text.
  std::string GetLanguageParam(const std::string& key);

  // Empties all fourteen bindings.
  void DropBindings();

  const Platform::Module& Module() const noexcept { return module_; }

 private:
  Platform::Task<> RunCreate();
  Platform::Module module_;
};

}  // namespace Tarsk
