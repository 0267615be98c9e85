// libFuzzer target: the template reader. Any text either reads into a detached template or fails
// with TemplateError (nothing else escapes); a template that reads instantiates into the scene and
// is destroyed again, leaving the scene empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/game_object.h"
#include "engine/template_reader.h"
#include "testing/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<Engine::GameObject> tmpl;
  try {
    tmpl = Engine::TemplateReader::Read(text);
  } catch (const Engine::TemplateError&) {
    if (!Engine::SceneManager::GetRootGameObjects().empty()) Testing::FuzzFail("a failed read left objects in the scene");
    return 0;
  }
  if (!tmpl || tmpl->IsInScene()) Testing::FuzzFail("a read template is missing or in the scene");
  Engine::GameObject* copy = Engine::GameObject::Instantiate(*tmpl);
  if (copy->Name() != tmpl->Name() || copy->ChildCount() != tmpl->ChildCount())
    Testing::FuzzFail("the copy differs from its template");
  Engine::DestroyImmediate(copy);
  if (!Engine::SceneManager::GetRootGameObjects().empty()) Testing::FuzzFail("the copy outlived its destruction");
  return 0;
}
