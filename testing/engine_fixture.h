#pragma once
// A test fixture for code that runs on the engine: a fresh engine state per test, a temporary
// folder as the persistent data path ("<tmp>/persistent") and the resources folder
// ("<tmp>/resources"), frames driven by hand. TearDown resets the engine and empties the
// main-thread queue. Frames drain the main-thread queue (the fixture installs the drain hook).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace Testing {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs frames with the manual clock, dt seconds each.
  static void Frame(float dt = 1.0f / 60.0f);
  static void Frames(int count, float dt = 1.0f / 60.0f);
  // Writes a built-in resource file (name as given, e.g. "ClientCfg4Runtime.json").
  void WriteResource(std::string_view file_name, std::string_view text) const;

  std::filesystem::path temp_dir_;
  std::filesystem::path persistent_dir_;
  std::filesystem::path resources_dir_;
};

}  // namespace Testing
