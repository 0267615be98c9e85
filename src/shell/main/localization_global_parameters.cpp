/*
 * Answers lookups of global text parameters by calling the wrapper callback afresh on each one, so
 * loading or unloading the logic takes effect at the next lookup, with no need to register again.
 */
#include "shell/main/localization_global_parameters.h"

namespace Tarsk {

LocalizationGlobalParameters::LocalizationGlobalParameters(std::function<std::shared_ptr<AssemblesWrapper>()> wrapper)
    : wrapper_(std::move(wrapper)) {}

LocalizationGlobalParameters::~LocalizationGlobalParameters() {
  Platform::LocalizationManager::UnregisterGlobalParameters(this);
}

void LocalizationGlobalParameters::Register() { Platform::LocalizationManager::RegisterGlobalParameters(this); }

std::optional<std::string> LocalizationGlobalParameters::GetParameterValue(const std::string& key) {
  auto w = wrapper_ ? wrapper_() : nullptr;
  if (!w) return std::nullopt;
  return w->GetLanguageParam(key);
}

}  // namespace Tarsk
