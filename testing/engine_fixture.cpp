/*
 * Gives each engine test its own folders and a cleared engine, then lets the test advance frames
 * by hand. SetUp resets the state first and afterwards installs the drain hook and the paths, all
 * below one temporary folder. TearDown resets the engine and the queue before it deletes that
 * folder.
 */
#include "testing/engine_fixture.h"

#include <cstdlib>
#include <fstream>

#include "engine/application.h"
#include "engine/engine_state.h"
#include "engine/frame_loop.h"
#include "engine/resources.h"
#include "platform/task/main_thread_queue.h"

namespace Testing {

void EngineFixture::SetUp() {
  Engine::ResetEngineState();
  Platform::MainThreadQueue::Clear();
  Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
  std::string pattern = (std::filesystem::temp_directory_path() / "tarsk-engine-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  // A failed assertion returns from SetUp with temp_dir_ still empty, which is the case TearDown
  // checks for before removing anything.
  ASSERT_NE(made, nullptr);
  temp_dir_ = made;
  persistent_dir_ = temp_dir_ / "persistent";
  resources_dir_ = temp_dir_ / "resources";
  std::filesystem::create_directories(persistent_dir_);
  std::filesystem::create_directories(resources_dir_);
  Engine::Application::SetPersistentDataPath(persistent_dir_.string());
  // Unlike the other two folders, this one is named but not created here.
  Engine::Application::SetDataPath((temp_dir_ / "data").string());
  Engine::Resources::SetFolder(resources_dir_.string());
}

void EngineFixture::TearDown() {
  Engine::ResetEngineState();
  Platform::MainThreadQueue::Clear();
  std::error_code ec;
  if (!temp_dir_.empty()) std::filesystem::remove_all(temp_dir_, ec);
}

void EngineFixture::Frame(float dt) { Engine::FrameLoop::RunFrame(dt); }

void EngineFixture::Frames(int count, float dt) {
  // A count of zero or less runs no frame.
  for (int i = 0; i < count; ++i) Engine::FrameLoop::RunFrame(dt);
}

void EngineFixture::WriteResource(std::string_view file_name, std::string_view text) const {
  std::ofstream out(resources_dir_ / std::string(file_name), std::ios::binary);
  out << text;
}

}  // namespace Testing
