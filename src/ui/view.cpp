/*
 * Drives the opening, closing and visibility of one screen. Create runs the logic's OnCreate first
 * and then starts a tween on the root; Close runs the reverse tween and hands the view to
 * ViewMgr::DestroyView, which does the real teardown. Both tweens come from ScaleTween, and
 * TweenClose doubles as the sign that a close is under way, so Create and Close test it before
 * starting one.
 */
#include "ui/view.h"

#include <stdexcept>

#include "engine/log.h"
#include "ui/gui_ext/ui_helper.h"
#include "ui/sound/sound_mgr.h"
#include "ui/view_mgr.h"

namespace Tarsk {

bool View::PlaysSounds() const { return Factory && !Factory->DisableOpenAndCloseAudio(); }

Engine::TweenPtr View::ScaleTween(Engine::CanvasGroup* group, Engine::Vector3 from, Engine::Vector3 to) {
  Engine::Transform* root = Go->GetTransform();
  // The start values go in before the tween is made, because LocalScale is given only the target
  // and so starts from the scale it finds.
  group->SetAlpha(from.x);
  root->SetLocalScale(from);
  Engine::TweenPtr tween = Engine::Tweens::LocalScale(root, to, TweenSeconds);
  tween->SetEase(Engine::Ease::Linear).SetLink(Go.Get());
  // The handles turn empty with their objects, so a late step does nothing. At scale 0.25 the
  // alpha is 0.25 too.
  tween->OnUpdate([g = Engine::Handle<Engine::CanvasGroup>(group), t = Engine::Handle<Engine::Transform>(root)] {
    if (g && t) g->SetAlpha(t->LocalScale().x);
  });
  return tween;
}

void View::Create(const std::any& obj, const ViewCreateParams& create_params) {
  OnCreate(obj, create_params);
  if (PlaysSounds()) SoundMgr::Play(SoundOpen, SoundLayer::LayerReplace);
  if (!IsValid || !Go || TweenClose()) return;  // OnCreate closed it (or began to)
  if (auto* group = Go->GetComponent<Engine::CanvasGroup>()) tween_open_ = ScaleTween(group, {0, 0, 0}, {1, 1, 1});
}

void View::Close() {
  if (!IsValid || destroying_ || TweenClose()) return;
  if (PlaysSounds()) SoundMgr::Play(SoundClose, SoundLayer::LayerReplace);
  Engine::CanvasGroup* group = Go ? Go->GetComponent<Engine::CanvasGroup>() : nullptr;
  if (!group) {
    ViewMgr::DestroyView(*this);
    return;
  }
  // A running opening tween would write the same scale as the closing one.
  if (tween_open_) tween_open_->Kill();
  tween_open_.reset();
  tween_close_ = ScaleTween(group, {1, 1, 1}, {0, 0, 0});
  // The view owns this tween, so a strong pointer in its callback would form a cycle.
  tween_close_->OnComplete([weak = weak_from_this()] {
    if (auto self = weak.lock()) ViewMgr::DestroyView(static_cast<View&>(*self));
  });
}

bool View::GetVisible() const { return Go && Go->ActiveSelf(); }

void View::SetVisible(bool visible) {
  if (Go) Go->SetActive(visible);
}

void View::ShowAnim(Engine::Transform* rtf, ShowAnimType show_anim_type) {
  if (Go) Go->SetActive(true);
  switch (show_anim_type) {
    case ShowAnimType::PopupCenter:
    case ShowAnimType::PopupTop:
    case ShowAnimType::PopupLeft:
      if (rtf) rtf->SetLocalScale({0.3f, 0.3f, 1});
      break;
  }
}

void View::MakeBgFitScreen(bool is_portrait, Engine::RectTransform* rt, Engine::Vector2 textureOriginSize,
                           Engine::RawImage* img) {
  UiHelper::MakeBgFitScreen(is_portrait, rt, textureOriginSize, img);
}

EventContext& View::Context() const {
  auto ctx = GetEventContext();
  if (!ctx) throw std::logic_error("View: no event context");
  return *ctx;  // owned by ViewMgr's state, which outlives the call
}

void View::UnListenAllEvent() {
  if (auto ctx = GetEventContext()) ctx->UnListenAllEvent(*this);
}

std::string View::GetLanguageString(const std::string& lan_key) const {
  auto it = DicLanguage.find(lan_key);
  if (it != DicLanguage.end() && !it->second.empty()) return it->second;
  Engine::Debug::LogWarning("多语言Key不存在！Key=" + lan_key);
  return lan_key;
}

}  // namespace Tarsk
