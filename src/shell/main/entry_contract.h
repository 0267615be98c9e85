#pragma once
// The contract between the host and a logic module's entry class: the fourteen static entry
// operations the host binds by name, with the exact signatures it binds them with. A logic
// module declares its entry class with these operations in its module record; an operation whose
// signature differs does not bind (see AssemblesWrapper).
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/task/task.h"

namespace Engine {
class GameObject;
}

namespace Tarsk {

// Creation parameters: text to text, in the order they were added; a value may be absent.
using CreateParamMap = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The entry of key in params (whose value may be absent), or null when there is no such key.
const std::optional<std::string>* FindCreateParam(const CreateParamMap& params, std::string_view key);

namespace Entry {
using Create = Platform::Task<>(const CreateParamMap& create_params);
using Destroy = Platform::Task<>();
using Update = void(float seconds);
using OnConfirmQuit = void();
using OnAppPause = void(bool pause);
using OnAppFocus = void(bool focus_status);
using OnTest = void();
using OnGuiCreateCom = void(Engine::GameObject* view, Engine::GameObject* obj, const std::string& script_com_name);
using OnGuiButtonClick = void(const std::string& view_name, const std::string& button_name,
                              Engine::GameObject* go_button);
using OnGuiSliderValueChange = void(const std::string& view_name, const std::string& silder_name, float value);
using OnGuiMsg = void(Engine::GameObject* go, const std::string& msg);
using OnEngineMsg0 = void(Engine::GameObject* go, const std::string& msg);
using OnEngineMsg1 = void(Engine::GameObject* go, const std::string& msg, const std::any& param1);
using GetLanguageParam = std::string(const std::string& key);
}  // namespace Entry

}  // namespace Tarsk
