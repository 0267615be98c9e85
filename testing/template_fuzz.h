#pragma once
// Shared by the libFuzzer targets of template documents: any text either reads into a detached
// template or fails with TemplateError (nothing else escapes); a template that reads instantiates
// into the scene and is destroyed again, leaving the scene empty.
#include <memory>
#include <string_view>

#include "engine/game_object.h"
#include "engine/template_reader.h"
#include "testing/fuzz_check.h"

namespace Testing {

inline void FuzzTemplateText(std::string_view text) {
  std::shared_ptr<Engine::GameObject> tmpl;
  try {
    tmpl = Engine::TemplateReader::Read(text);
  } catch (const Engine::TemplateError&) {
    if (!Engine::SceneManager::GetRootGameObjects().empty()) FuzzFail("a failed read left objects in the scene");
    return;
  }
  if (!tmpl || tmpl->IsInScene()) FuzzFail("a read template is missing or in the scene");
  Engine::GameObject* copy = Engine::GameObject::Instantiate(*tmpl);
  if (copy->Name() != tmpl->Name() || copy->ChildCount() != tmpl->ChildCount())
    FuzzFail("the copy differs from its template");
  Engine::DestroyImmediate(copy);
  if (!Engine::SceneManager::GetRootGameObjects().empty()) FuzzFail("the copy outlived its destruction");
}

}  // namespace Testing
