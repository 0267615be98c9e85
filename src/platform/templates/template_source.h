#pragma once
// Where object templates come from: the seam the view manager loads its templates through, so
// tests can serve them from memory.
//
// LoadTemplateAsync completes with the template root (a detached tree, see
// engine/template_reader.h), or null when the location is unknown, is no template, or does not
// read; a template that does not read is logged at error level as "Template load failed: " +
// location + ": " + the reader's error. Sources are used on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "platform/assets/asset_package.h"
#include "platform/task/task.h"

namespace Platform {

class ITemplateSource {
 public:
  virtual ~ITemplateSource() = default;
  virtual Task<std::shared_ptr<Engine::GameObject>> LoadTemplateAsync(std::string location) = 0;
};

// Templates from an asset package (assets of kind Template). The package is asked for at each
// call, so it may be replaced or appear later; without one every location is unknown.
class PackageTemplateSource : public ITemplateSource {
 public:
  explicit PackageTemplateSource(std::function<AssetPackage*()> package) : package_(std::move(package)) {}
  Task<std::shared_ptr<Engine::GameObject>> LoadTemplateAsync(std::string location) override;

 private:
  std::function<AssetPackage*()> package_;
};

// Templates from JSON texts held in memory (tests, tools).
class MemoryTemplateSource : public ITemplateSource {
 public:
  void Put(std::string location, std::string json) { texts_[std::move(location)] = std::move(json); }
  Task<std::shared_ptr<Engine::GameObject>> LoadTemplateAsync(std::string location) override;

 private:
  std::map<std::string, std::string, std::less<>> texts_;
};

// Reads a template text, logging a failure as described above; null on failure.
std::shared_ptr<Engine::GameObject> ReadTemplateLogged(std::string_view location, std::string_view json);

}  // namespace Platform
