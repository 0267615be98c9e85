// The host executable: boots the start scene from the built-in resources and runs frames on the
// real clock until the application asks to quit (or --frames N have run).
//   tarsk_host [--frames N] [--resources DIR] [--persistent DIR] [--fps N] [--oss-url URL]
//              [--logic-frames N] [--wait-report KEY]... [--report KEY]... [--auto-ok]
// --logic-frames stops once the logic has been called for N frames; --wait-report also waits
// until the created logic's GetLanguageParam(KEY) is not empty; every --report prints
// "[logic] KEY=" + the logic's GetLanguageParam(KEY) before the scene ends. A message box is
// printed as "[msgbox] " + its text when it opens; --auto-ok answers each one with OK.
// --oss-url overrides ClientCfg4Runtime's "OssBaseUrl" (where the route files are).
// Exit status: 0 when the start-up reached a created logic (and it ran the --logic-frames asked
// for, and answered every --wait-report); 1 when it did not (a refused module, a download that never finished, Cancel, or the frame
// limit came first), with the reason and the last error line on standard error; 2 for bad usage.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/application.h"
#include "engine/frame_loop.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player_prefs.h"
#include "engine/resources.h"
#include "platform/task/main_thread_queue.h"
#include "shell/main/client.h"
#include "shell/ui/ui_mgr.h"
#include "shell/ui/ui_msg_box.h"
#include "shell/updater/updater.h"
#include "start_scene.h"
#include "terminal_launch_view.h"

namespace {

int Usage() {
  std::cerr << "usage: tarsk_host [--frames N] [--resources DIR] [--persistent DIR] [--fps N] [--oss-url URL]"
               " [--logic-frames N] [--wait-report KEY]... [--report KEY]... [--auto-ok]\n";
  return 2;
}

bool ParseCount(const char* text, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end || v < 0) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = -1;  // without a limit: until quit
  long fps = 60;
  long logic_frames = -1;  // without a limit
  std::vector<std::string> reports;
  std::vector<std::string> waits;  // reports the logic must give before the host stops
  bool auto_ok = false;
  std::string resources = TARSK_HOST_RESOURCES;
  std::string persistent = (std::filesystem::temp_directory_path() / "tarsk-host" / "persistent").string();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--auto-ok") {
      auto_ok = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    if (a == "--frames") {
      if (!ParseCount(argv[++i], frames)) return Usage();
    } else if (a == "--fps") {
      if (!ParseCount(argv[++i], fps) || fps == 0) return Usage();
    } else if (a == "--resources") {
      resources = argv[++i];
    } else if (a == "--logic-frames") {
      if (!ParseCount(argv[++i], logic_frames)) return Usage();
    } else if (a == "--report") {
      reports.push_back(argv[++i]);
    } else if (a == "--wait-report") {
      waits.push_back(argv[++i]);
    } else if (a == "--persistent") {
      persistent = argv[++i];
    } else if (a == "--oss-url") {
      Tarsk::Updater::OssBaseUrl() = argv[++i];
    } else {
      return Usage();
    }
  }

  Engine::LogHub::SetConsoleEcho(true);
  // The last error line, for the reason of a failed start-up.
  auto last_error = std::make_shared<std::string>();
  const std::uint64_t error_listener =
      Engine::LogHub::AddListener([last_error](const std::string& text, const std::string&, Engine::LogType type) {
        if (type == Engine::LogType::Error || type == Engine::LogType::Exception) *last_error = text;
      });
  Engine::FrameLoop::SetQueueDrain([] { Platform::MainThreadQueue::Drain(); });
  std::error_code ec;
  std::filesystem::create_directories(persistent, ec);
  Engine::Application::SetPersistentDataPath(persistent);
  Engine::Application::SetDataPath(resources);
  Engine::Resources::SetFolder(resources);

  Host::StartScene scene = Host::BuildStartScene();
  auto* terminal = Engine::GameObject::Create("TerminalLaunchView")->AddComponent<Host::TerminalLaunchView>();
  terminal->View = scene.launch;

  const auto frame_time = std::chrono::microseconds(1000000 / fps);
  long logic_ran = 0;
  // The first --wait-report the created logic leaves empty, or none.
  auto unanswered = [&]() -> const std::string* {
    auto w = Tarsk::Client::AssemblesWrapper();
    for (const auto& key : waits)
      if (!w || w->GetLanguageParam(key).empty()) return &key;
    return nullptr;
  };
  bool box_open = false;
  bool created = false;  // the logic's "Create" completed: the Updater left the tick list
  bool quit = false;
  long n = 0;
  for (; frames < 0 || n < frames; ++n) {
    auto begin = std::chrono::steady_clock::now();
    Engine::FrameLoop::RunFrame();
    created = created || (Tarsk::Client::Updater() && Tarsk::Client::ListTickable().empty());
    if (Engine::Application::QuitRequested()) {
      quit = true;
      break;
    }
    Tarsk::UiMsgBox* box = Tarsk::UiMgr::GetUi<Tarsk::UiMsgBox>();
    if (box && !box_open) {
      std::string text = box->TextInfo ? box->TextInfo->GetText() : std::string();
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) text.insert(at + 1, "         ");
      std::cout << "[msgbox] " << text << (auto_ok ? "  -> OK" : "") << std::endl;
      if (auto_ok && box->BtnOk) box->BtnOk->Click();
      box = Tarsk::UiMgr::GetUi<Tarsk::UiMsgBox>();  // the answer may have shown another one
    }
    box_open = box != nullptr;
    // The tick calls the logic's "Update" in every frame once the wrapper counts as created.
    if (auto w = Tarsk::Client::AssemblesWrapper(); w && w->Created && w->FuncOnUpdate) ++logic_ran;
    if (waits.empty() ? logic_frames >= 0 && logic_ran >= logic_frames
                      : logic_ran >= logic_frames && created && !unanswered())
      break;
    std::this_thread::sleep_until(begin + frame_time);
  }
  if (auto w = Tarsk::Client::AssemblesWrapper()) {
    for (const auto& key : reports) std::cout << "[logic] " << key << "=" << w->GetLanguageParam(key) << std::endl;
  } else if (!reports.empty()) {
    std::cout << "[logic] no logic module was loaded" << std::endl;
  }

  std::string failure;
  if (!created) {
    failure = "the start-up did not reach a created logic";
    if (quit)
      failure += " (the application quit)";
    else if (frames >= 0 && n >= frames)
      failure += " (the frame limit " + std::to_string(frames) + " came first)";
  } else if (logic_frames >= 0 && logic_ran < logic_frames) {
    failure = "the logic ran " + std::to_string(logic_ran) + " of the " + std::to_string(logic_frames) +
              " frames asked for" + (quit ? " (the application quit)" : " (the frame limit came first)");
  } else if (const std::string* key = unanswered()) {
    failure = "the logic left " + *key + " empty" + (quit ? " (the application quit)" : " (the frame limit came first)");
  }

  Engine::SceneManager::DestroyAllObjects();  // the end of the start scene: disposal
  Platform::MainThreadQueue::Drain();
  Engine::PlayerPrefs::Save();  // preferences persist across runs, as on quit
  Engine::LogHub::RemoveListener(error_listener);
  if (!failure.empty()) {
    std::cerr << "tarsk_host: " << failure << std::endl;
    if (!last_error->empty()) std::cerr << "tarsk_host: last error: " << *last_error << std::endl;
    return 1;
  }
  return 0;
}
