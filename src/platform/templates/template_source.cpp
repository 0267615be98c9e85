/*
 * Loads object templates from an asset package or from texts in memory. Both paths end in
 * ReadTemplateLogged, which turns a template error into a log line and a null result.
 */
#include "platform/templates/template_source.h"

#include "engine/log.h"
#include "engine/template_reader.h"

namespace Platform {

std::shared_ptr<Engine::GameObject> ReadTemplateLogged(std::string_view location, std::string_view json) {
  try {
    return Engine::TemplateReader::Read(json);
  } catch (const Engine::TemplateError& e) {
    Engine::Debug::LogError("Template load failed: " + std::string(location) + ": " + e.what());
    return nullptr;
  }
}

Task<std::shared_ptr<Engine::GameObject>> PackageTemplateSource::LoadTemplateAsync(std::string location) {
  // An empty function counts as no package, just like one that returns null.
  AssetPackage* pkg = package_ ? package_() : nullptr;
  if (!pkg) co_return nullptr;
  std::shared_ptr<const AssetData> data;
  try {
    data = co_await pkg->LoadAssetAsync(location);
  } catch (const std::exception&) {
    co_return nullptr;  // a failed load produces no object
  }
  // The kind decides before the text is read, so an asset of another kind gives null without a log
  // line.
  if (!data || data->Kind != AssetKind::Template) co_return nullptr;
  co_return ReadTemplateLogged(location, data->Text());
}

Task<std::shared_ptr<Engine::GameObject>> MemoryTemplateSource::LoadTemplateAsync(std::string location) {
  auto it = texts_.find(location);
  if (it == texts_.end()) co_return nullptr;
  co_return ReadTemplateLogged(location, it->second);
}

}  // namespace Platform
