/*
 * Serves the same template text from memory and from a package written to disk, and checks which
 * lookups give an object and which give null. Memory loads are finished when the call returns,
 * while package loads get a few frames to complete before their results are read.
 */
#include "platform/templates/template_source.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/ui_widgets.h"
#include "platform/task/main_thread_queue.h"
#include "testing/assets_package_builder.h"
#include "testing/engine_fixture.h"

namespace {

class TemplateSourceTest : public Testing::EngineFixture {};

const char* kTemplate = R"({"template": 1, "root": {"name": "Panel", "rect": true,
  "children": [{"name": "Title", "rect": true, "components": [{"type": "Text", "fields": {"text": "Hi"}}]}]}})";

TEST_F(TemplateSourceTest, MemoryAndPackageSourcesReadTemplatesAndLogWhatDoesNotRead) {
  Engine::LogCapture log;
  Platform::MemoryTemplateSource memory;
  memory.Put("Assets/Arts/Ui/Panel", kTemplate);
  // The JSON itself is well formed; reading fails on the component type, so the log line can name
  // the place inside the template.
  memory.Put("Assets/Arts/Ui/Broken", R"({"template": 1, "root": {"name": "x", "components": [{"type": "Nope"}]}})");
  auto ok = memory.LoadTemplateAsync("Assets/Arts/Ui/Panel");
  ASSERT_TRUE(ok.IsCompleted());
  ASSERT_NE(ok.Result(), nullptr);
  EXPECT_EQ(ok.Result()->FindChild("Title")->GetComponent<Engine::Text>()->GetText(), "Hi");
  EXPECT_EQ(memory.LoadTemplateAsync("Assets/Arts/Ui/None").Result(), nullptr);
  EXPECT_EQ(memory.LoadTemplateAsync("Assets/Arts/Ui/Broken").Result(), nullptr);
  EXPECT_TRUE(log.Contains(
      "Template load failed: Assets/Arts/Ui/Broken: Template: root.components[0]: unknown component \"Nope\""));

  const auto root = temp_dir_ / "buildin";
  // Both assets hold the same valid text and differ in kind, so a null result for Raw comes from
  // the kind check and not from a read failure.
  Testing::PackageBuilder("DefaultPackage", "1")
      .Add("ui/panel.tpl", kTemplate, "Assets/Arts/Ui/Panel", Platform::AssetKind::Template)
      .Add("ui/raw.bin", kTemplate, "Assets/Arts/Ui/Raw", Platform::AssetKind::Bytes)
      .WriteTo(root);
  Platform::AssetPackage package("DefaultPackage", root);
  package.InitializeOffline();
  Platform::AssetPackage* current = nullptr;
  // Captures current by reference, so the assignment below reaches the source without building a
  // new one.
  Platform::PackageTemplateSource source([&] { return current; });
  EXPECT_EQ(source.LoadTemplateAsync("Assets/Arts/Ui/Panel").Result(), nullptr);  // no package yet
  current = &package;
  auto from_package = source.LoadTemplateAsync("Assets/Arts/Ui/Panel");
  auto not_template = source.LoadTemplateAsync("Assets/Arts/Ui/Raw");
  Frames(3);
  ASSERT_TRUE(from_package.IsCompleted());
  ASSERT_NE(from_package.Result(), nullptr);
  EXPECT_EQ(from_package.Result()->Name(), "Panel");
  // The loaded tree is detached: nothing has put it into a scene yet.
  EXPECT_FALSE(from_package.Result()->IsInScene());
  EXPECT_EQ(not_template.Result(), nullptr);
}

}  // namespace
