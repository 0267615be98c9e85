/*
 * Binds the operations of a logic module's entry class to function members and forwards host
 * events to them. Create looks up the class and fills the bindings, then either runs the entry's
 * Create through RunCreate or leaves that to OnDelayCreate. Forwarders drop events silently until
 * Created is set and again once DropBindings has emptied the members.
 */
#include "shell/main/assembles_wrapper.h"

#include <stdexcept>

#include "shell/main/type_ex.h"

namespace Tarsk {

Platform::Task<> AssemblesWrapper::Create(bool delay_create, Platform::Module ass_entry, std::string entry_class_name,
                                          CreateParamMap create_params) {
  // Name and parameters are kept as members because a delayed RunCreate needs them long after this
  // call has returned.
  EntryClassName = std::move(entry_class_name);
  CreateParams = std::move(create_params);
  DelayCreate = delay_create;
  // Anything thrown while looking up or binding becomes a faulted task, so callers have one place
  // to check for failure.
  try {
    if (!ass_entry) throw std::runtime_error("no logic module to create the entry class " + EntryClassName + " from");
    const Platform::TypeRecord* type = ass_entry.FindType(EntryClassName);
    if (!type) throw std::runtime_error("entry class " + EntryClassName + " not found in " + ass_entry.FullName());
    // Assigned only once the entry class is found, so a failed lookup leaves the held module as it
    // was. The bindings below call into this module's code, which is why the wrapper must hold it.
    module_ = ass_entry;
    const auto& m = module_;
    // A missing Create does not stop the binding here; it surfaces as a failure in RunCreate. If
    // one of these calls throws, the members bound before it stay set.
    FuncOnCreate = TypeEx::GetDelegate<Entry::Create>(m, *type, "Create");
    FuncOnDestroy = TypeEx::GetDelegate<Entry::Destroy>(m, *type, "Destroy");
    FuncOnUpdate = TypeEx::GetDelegate<Entry::Update>(m, *type, "Update");
    FuncOnConfirmQuit = TypeEx::GetDelegate<Entry::OnConfirmQuit>(m, *type, "OnConfirmQuit");
    FuncOnAppPause = TypeEx::GetDelegate<Entry::OnAppPause>(m, *type, "OnAppPause");
    FuncOnAppFocus = TypeEx::GetDelegate<Entry::OnAppFocus>(m, *type, "OnAppFocus");
    FuncOnTest = TypeEx::GetDelegate<Entry::OnTest>(m, *type, "OnTest");
    FuncOnGuiCreateCom = TypeEx::GetDelegate<Entry::OnGuiCreateCom>(m, *type, "OnGuiCreateCom");
    FuncOnGuiButtonClick = TypeEx::GetDelegate<Entry::OnGuiButtonClick>(m, *type, "OnGuiButtonClick");
    FuncOnGuiSliderValueChange = TypeEx::GetDelegate<Entry::OnGuiSliderValueChange>(m, *type, "OnGuiSliderValueChange");
    FuncOnGuiMsg = TypeEx::GetDelegate<Entry::OnGuiMsg>(m, *type, "OnGuiMsg");
    FuncOnEngineMsg0 = TypeEx::GetDelegate<Entry::OnEngineMsg0>(m, *type, "OnEngineMsg0");
    FuncOnEngineMsg1 = TypeEx::GetDelegate<Entry::OnEngineMsg1>(m, *type, "OnEngineMsg1");
    FuncGetLanguageParam = TypeEx::GetDelegate<Entry::GetLanguageParam>(m, *type, "GetLanguageParam");
  } catch (...) {
    return Platform::Task<>::FromException(std::current_exception());
  }
  // Success here means only that binding is done: Created is still unset, so events are dropped
  // until OnDelayCreate.
  if (DelayCreate) return Platform::Task<>::CompletedTask();
  // Set before the call so that events raised while the entry's Create runs or is pending already
  // get through.
  Created = true;
  return RunCreate();
}

// DelayCreate is not cleared here, so every further call would run the entry's Create again; call
// it once per delayed Create.
Platform::Task<> AssemblesWrapper::OnDelayCreate() {
  if (!DelayCreate) return Platform::Task<>::CompletedTask();
  Created = true;
  return RunCreate();
}

Platform::Task<> AssemblesWrapper::RunCreate() {
  try {
    if (!FuncOnCreate) throw std::runtime_error("entry operation Create of " + EntryClassName + " is not bound");
    Platform::Task<> task = FuncOnCreate(CreateParams);
    // An entry may hand back an empty task object; turning that into a fault here means the caller
    // always receives a task it can await.
    if (!task.Valid()) throw std::runtime_error("entry operation Create of " + EntryClassName + " returned no task");
    return task;
  } catch (...) {
    return Platform::Task<>::FromException(std::current_exception());
  }
}

// Bindings stay in place while the entry's Destroy is pending, so events still reach the logic
// until it finishes. A repeated call after that finds no binding and just completes.
Platform::Task<> AssemblesWrapper::Destroy() {
  if (FuncOnDestroy) {
    Platform::Task<> task = FuncOnDestroy();
    if (task.Valid()) co_await task;
  }
  DropBindings();
}

void AssemblesWrapper::DropBindings() {
  FuncOnCreate = nullptr;
  FuncOnDestroy = nullptr;
  FuncOnUpdate = nullptr;
  FuncOnConfirmQuit = nullptr;
  FuncOnAppPause = nullptr;
  FuncOnAppFocus = nullptr;
  FuncOnTest = nullptr;
  FuncOnGuiCreateCom = nullptr;
  FuncOnGuiButtonClick = nullptr;
  FuncOnGuiSliderValueChange = nullptr;
  FuncOnGuiMsg = nullptr;
  FuncOnEngineMsg0 = nullptr;
  FuncOnEngineMsg1 = nullptr;
  FuncGetLanguageParam = nullptr;
}

// Both tests matter, here and in the forwarders below: a delayed wrapper has bindings without
// Created, a destroyed one has Created without bindings. Calling an empty std::function would
// throw std::bad_function_call.
void AssemblesWrapper::OnUpdate(float tm) {
  if (FuncOnUpdate && Created) FuncOnUpdate(tm);
}
void AssemblesWrapper::OnAppPause(bool pause) {
  if (FuncOnAppPause && Created) FuncOnAppPause(pause);
}
void AssemblesWrapper::OnAppFocus(bool focus_status) {
  if (FuncOnAppFocus && Created) FuncOnAppFocus(focus_status);
}
void AssemblesWrapper::OnTest() {
  if (FuncOnTest && Created) FuncOnTest();
}
void AssemblesWrapper::OnConfirmQuit() {
  if (FuncOnConfirmQuit && Created) FuncOnConfirmQuit();
}
void AssemblesWrapper::OnGuiCreateCom(Engine::GameObject* view, Engine::GameObject* obj,
                                      const std::string& script_com_name) {
  if (FuncOnGuiCreateCom && Created) FuncOnGuiCreateCom(view, obj, script_com_name);
}
void AssemblesWrapper::OnGuiButtonClick(const std::string& view_name, const std::string& button_name,
                                        Engine::GameObject* go_button) {
  if (FuncOnGuiButtonClick && Created) FuncOnGuiButtonClick(view_name, button_name, go_button);
}
void AssemblesWrapper::OnGuiSliderValueChange(const std::string& view_name, const std::string& silder_name,
                                              float value) {
  if (FuncOnGuiSliderValueChange && Created) FuncOnGuiSliderValueChange(view_name, silder_name, value);
}
void AssemblesWrapper::OnGuiMsg(Engine::GameObject* go, const std::string& msg) {
  if (FuncOnGuiMsg && Created) FuncOnGuiMsg(go, msg);
}
void AssemblesWrapper::OnEngineMsg0(Engine::GameObject* go, const std::string& msg) {
  if (FuncOnEngineMsg0 && Created) FuncOnEngineMsg0(go, msg);
}
void AssemblesWrapper::OnEngineMsg1(Engine::GameObject* go, const std::string& msg, const std::any& param1) {
  if (FuncOnEngineMsg1 && Created) FuncOnEngineMsg1(go, msg, param1);
}
// An empty answer can mean not bound, not yet created, or that the logic itself returned empty
// text; callers cannot tell these apart.
std::string AssemblesWrapper::GetLanguageParam(const std::string& key) {
  if (FuncGetLanguageParam && Created) return FuncGetLanguageParam(key);
  return {};
}

}  // namespace Tarsk
