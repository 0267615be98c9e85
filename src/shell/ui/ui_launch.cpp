/*
 * Writes the launch status into the scene's widgets and keeps a single spinner tween in step with
 * the visibility of the waiting image. Start puts the view into its waiting state through the same
 * setters that callers use. SetWaiting creates and drops the tween, and OnDestroy drops it if the
 * view goes away while waiting.
 */
#include "shell/ui/ui_launch.h"

#include "engine/log.h"
#include "engine/player_prefs.h"
#include "shell/main/asset_package_wrapper.h"
#include "shell/main/client.h"

namespace Tarsk {

// Copies the base and the widget handles but leaves tweener_ null, so two views never share and
// kill the same tween.
UiLaunch::UiLaunch(const UiLaunch& other)
    : Engine::Behaviour(other),
      Bg(other.Bg),
      TextVersion(other.TextVersion),
      TextDesc(other.TextDesc),
      TextInfo(other.TextInfo),
      ImgWaiting(other.ImgWaiting),
      Progress(other.Progress) {}

void UiLaunch::Start() {
  SetTexInfoVisible(false);
  SetWaiting(true);
}

void UiLaunch::OnDestroy() {
  if (tweener_) {
    tweener_->Kill(false);
    tweener_.reset();
  }
}

void UiLaunch::RefreshVersionInfo() {
  std::string cfg_version = Engine::PlayerPrefs::GetString("CfgVersion", "");
  // A missing bundle version becomes empty text, so the line is still written.
  std::string bundle = Client::GetBundleVersion().value_or("");
  std::string line = "版本号 " + bundle;
  if (const auto& package = AssetPackageWrapper::AssetsPackage()) {
    line += ", 资源版本 " + package->GetPackageVersion();
  }
  line += ", 配置 " + cfg_version;
  TextVersion->SetText(std::move(line));
}

void UiLaunch::UpdateDesc(std::string desc) { TextDesc->SetText(std::move(desc)); }

void UiLaunch::UpdateLoadingProgress(int value, int max) {
  Progress->SetValue(static_cast<float>(value) / static_cast<float>(max));
}

void UiLaunch::SetWaiting(bool visable) {
  ImgWaiting->GetGameObject()->SetActive(visable);
  // The guard makes repeated calls harmless: showing twice keeps the running tween, and hiding
  // twice kills once.
  if (visable && !tweener_) {
    // The target of -360 degrees is the same orientation as 0, so the mode must allow a full turn
    // for the image to move.
    tweener_ = Engine::Tweens::LocalRotate(ImgWaiting->GetTransform(), {0, 0, -360}, 2.0f,
                                           Engine::RotateMode::FastBeyond360);
    tweener_->SetEase(Engine::Ease::Linear).SetLoops(-1, Engine::LoopType::Restart);
  } else if (!visable && tweener_) {
    tweener_->Kill(false);
    tweener_.reset();
  }
}

void UiLaunch::SetTexInfoVisible(bool visible) { TextInfo->GetGameObject()->SetActive(visible); }

void UiLaunch::SetVisible(bool visible) { GetGameObject()->SetActive(visible); }

void UiLaunch::SetProgressVisable(bool visable) {
  Progress->GetGameObject()->SetActive(visable);
  TextDesc->GetGameObject()->SetActive(visable);
}

void UiLaunch::OnMessage(const std::string& msg) { Engine::Debug::Log(msg); }

}  // namespace Tarsk
