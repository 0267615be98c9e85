#pragma once
// LocalizationGlobalParameters: the provider of global text parameters that answers through the
// logic's "GetLanguageParam". Without a wrapper (before the logic is loaded, after it is
// unloaded) it knows no value. Register it with Platform::LocalizationManager; it unregisters
// itself when destroyed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/localization/localization.h"
#include "shell/main/assembles_wrapper.h"

namespace Tarsk {

class LocalizationGlobalParameters final : public Platform::ILocalizationParamsManager {
 public:
  // wrapper yields Client.AssemblesWrapper (null when there is none).
  explicit LocalizationGlobalParameters(std::function<std::shared_ptr<AssemblesWrapper>()> wrapper);
  ~LocalizationGlobalParameters() override;
  LocalizationGlobalParameters(const LocalizationGlobalParameters&) = delete;
  LocalizationGlobalParameters& operator=(const LocalizationGlobalParameters&) = delete;

  void Register();
  std::optional<std::string> GetParameterValue(const std::string& key) override;

 private:
  std::function<std::shared_ptr<AssemblesWrapper>()> wrapper_;
};

}  // namespace Tarsk
