#pragma once
// The launch view: version line, status text, information line, progress bar and a spinner.
// When it first starts it hides the information line and shows the spinner. The spinner is one
// endless local rotation to (0, 0, -360) over 2 s, started when shown and none runs, killed
// (without completing) when hidden or when the view is destroyed.
#include <string>

#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

class UiLaunch : public Engine::Behaviour {
 public:
  Engine::Handle<Engine::RawImage> Bg;
  Engine::Handle<Engine::Text> TextVersion;
  Engine::Handle<Engine::Text> TextDesc;
  Engine::Handle<Engine::Text> TextInfo;
  Engine::Handle<Engine::Image> ImgWaiting;
  Engine::Handle<Engine::Slider> Progress;

  UiLaunch() = default;
  UiLaunch(const UiLaunch& other);  // a copy has no running spinner

  // "版本号 " + bundle version + [", 资源版本 " + package version] + ", 配置 " + "CfgVersion".
  void RefreshVersionInfo();
  void UpdateDesc(std::string desc);
  // Progress = value / max (float division).
  void UpdateLoadingProgress(int value, int max);
  void SetWaiting(bool visable);
  void SetTexInfoVisible(bool visible);
  void SetVisible(bool visible);
  void SetProgressVisable(bool visable);
  std::string GetLanguageString(const std::string& key) const { return key; }
  void OnMessage(const std::string& msg);

  // The running spinner rotation, null when none.
  const Engine::TweenPtr& Tweener() const { return tweener_; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::TweenPtr tweener_;
};

}  // namespace Tarsk
