/*
 * Turns a reward's world position into a burst of sprites flying to a counter and tells the caller
 * how long that takes. A play call picks the kind and looks up its counter; PlayFlyEffect then
 * starts the sound, maps both points to canvas space and hands them to the kind's
 * LineFlyController, which builds one tween sequence per sprite. Landed sprites return to that
 * controller's pool for later bursts. The scene controller must be found before points are
 * converted.
 */
#include "ui/fly/fly_effects.h"

#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/rect_transform_utility.h"
#include "engine/tween.h"

namespace Tarsk {

using Engine::GameObject;
using Engine::Vector2;
using Engine::Vector3;

namespace {

constexpr float kZ = -100;

struct KindInfo {
  GameObject* (UIFlyElementController::*get_template)() const;
  int count;
};

KindInfo InfoOf(FlyItem kind) {
  switch (kind) {
    case FlyItem::coin: return {&UIFlyElementController::GetCoinTemplate, 10};
    case FlyItem::coinEvent: return {&UIFlyElementController::GetCoinEventTemplate, 10};
    case FlyItem::gem: return {&UIFlyElementController::GetGemTemplate, 4};
    case FlyItem::key: return {&UIFlyElementController::GetKeyTemplate, 1};
    case FlyItem::potion: return {&UIFlyElementController::GetPotionTemplate, 6};
    case FlyItem::potionEvent: return {&UIFlyElementController::GetPotionEventTemplate, 6};
    case FlyItem::crown: return {&UIFlyElementController::GetCrownTemplate, 1};
  }
  return {&UIFlyElementController::GetCoinTemplate, 1};
}

Vector3 WorldOf(const Engine::Transform* t) { return t ? t->Position() : Vector3{}; }

}  // namespace

// ---- scene controller ----

void UIFlyElementController::Init() {
  if (GameObject* coin = _coinTemplateGo.Get()) coin->SetActive(false);
  if (GameObject* go = GetGameObject()) go->SetActive(true);
}

Vector3 UIFlyElementController::EndPos() const { return WorldOf(_endPosTrans.Get()); }
Vector3 UIFlyElementController::CenterPos() const { return WorldOf(_centerPosTrans.Get()); }

void UIFlyElementController::PlayAudio(FlyItem type) {
  for (const AudioClipSound& s : audioList) {
    if (s.audioKey != type) continue;
    Engine::AudioSource* source = flyAudioSource.Get();
    if (s.audioValue && source) {
      source->SetClip(s.audioValue);
      source->Play();
    }
    // The first entry of the kind ends the search even if its clip is null, so later duplicates
    // are never tried.
    return;
  }
}

// ---- one kind ----

LineFlyController::LineFlyController(GameObject* obj, int num) : flyObj(obj), flyNum(num) {}

// Takes the most recently pooled sprite first and discards dead handles on the way. The caller
// must parent, place and activate the result.
GameObject* LineFlyController::GetFlyGo() {
  while (!_flyObjList.empty()) {
    GameObject* go = _flyObjList.back().Get();
    _flyObjList.pop_back();
    if (go && Engine::IsLive(go)) return go;  // sprites gone with their scene are skipped
  }
  const GameObject* original = flyObj.Get();
  return original ? GameObject::Instantiate(*original) : nullptr;
}

// The pool does not check for duplicates, so a sprite may be handed back only once per flight.
void LineFlyController::RecyleCoinGo(GameObject* obj) {
  if (!obj || !Engine::IsLive(obj)) return;
  obj->SetActive(false);
  Engine::Transform* t = obj->GetTransform();
  t->SetLocalPosition({});
  t->SetLocalRotation(Engine::Quaternion{});
  t->SetLocalScale(Vector3::One());
  _flyObjList.emplace_back(obj);
}

GameObject* LineFlyController::GetFlyParent() const {
  const GameObject* t = flyObj.Get();
  return t ? t->Parent() : nullptr;
}

void LineFlyController::destroy() {
  _flyObjList.clear();
  _flyObjList.shrink_to_fit();
}

float LineFlyController::PlayFlyEffectSeq(Vector2 begin_pos, Vector2 end_pos) {
  const int n = flyNum;
  const float a = n < 11 ? 2.0f : 1.0f;
  GameObject* parent = GetFlyParent();
  const Vector3 begin{begin_pos.x, begin_pos.y, kZ};
  const Vector3 end{end_pos.x, end_pos.y, kZ};
  // The path starts wherever the jitter leaves the sprite, so only the midpoint and end are
  // listed. Halving the sum keeps z: (-100 + -100) * 0.5 = -100.
  const std::vector<Vector3> path{(begin + end) * 0.5f, end};
  auto all = Engine::Tweens::NewSequence();
  // The landing callback must not keep a replaced controller alive. weak_from_this needs this
  // object to be owned by a shared_ptr, as in flyCtlDic; otherwise the lock fails and landed
  // sprites stay active and unpooled.
  std::weak_ptr<LineFlyController> weak = weak_from_this();
  for (int i = 0; i < n; ++i) {
    GameObject* go = GetFlyGo();
    if (!go) break;
    // Reparent before placing: the local scale and position below are relative to the parent,
    // which must share the canvas's origin and scale for the converted points to fit.
    if (parent && go->Parent() != parent) go->SetParent(parent);
    Engine::Transform* t = go->GetTransform();
    t->SetLocalScale({0.65f, 0.65f, 0.65f});
    t->SetLocalPosition(begin);
    // Activated only once placed, so a reused sprite does not show at its reset position.
    go->SetActive(true);

    const Vector2 r = Engine::Random::InsideUnitCircle();
    auto one = Engine::Tweens::NewSequence();
    one->Append(Engine::Tweens::LocalMove(t, {begin.x + 20 * r.x, begin.y + 20 * r.y, kZ}, 0.2f));
    // The last of four gems has i = 3 and a = 2: 0.12 s delay, 0.2 s jitter, 0.09 s pause and 1 s
    // of scaling, so it lands at 1.41 s.
    one->AppendInterval(a * 0.015f * static_cast<float>(i));
    auto fly = Engine::Tweens::LocalPath(t, path, 0.6f, 10);
    fly->SetEase(Engine::Ease::InSine);
    one->Append(fly);
    // Joined to the path, so both start together; the scale runs 0.4 s longer, and the sprite
    // waits at the counter until it ends.
    auto grow = Engine::Tweens::LocalScale(t, {0.85f, 0.85f, 0.85f}, 1);
    grow->SetEase(Engine::Ease::InBack);
    one->Join(grow);
    Engine::Handle<GameObject> sprite(go);
    one->SetDelay(a * 0.02f * static_cast<float>(i))
        .SetUpdate(true)
        .SetLink(go)
        .OnComplete([weak, sprite] {
          if (auto self = weak.lock()) self->RecyleCoinGo(sprite.Get());
        });
    all->Join(one);
  }
  all->SetUpdate(true);
  return all->Duration(false);
}

// ---- the entry point ----

UIFlyElementSys& UIFlyElementSys::Instance() {
  // Built on the first call and kept until the process ends, so it outlives scenes and refers to
  // their objects through handles.
  static UIFlyElementSys instance;
  return instance;
}

UIFlyElementController* UIFlyElementSys::GetUIFlyElementController() {
  if (UIFlyElementController* c = _uiFlyElementController.Get()) return c;
  UIFlyElementController* found = GameObject::FindObjectOfType<UIFlyElementController>(true);
  // A failed search stores null, so the next call searches again. Init runs once for each
  // controller found, before its templates are used.
  _uiFlyElementController = found;
  if (found) found->Init();
  return found;
}

LineFlyController* UIFlyElementSys::GetLineFlyController(FlyItem kind) {
  UIFlyElementController* scene = GetUIFlyElementController();
  if (!scene) return nullptr;
  const KindInfo info = InfoOf(kind);
  GameObject* tmpl = (scene->*info.get_template)();
  auto& slot = flyCtlDic[kind];
  // A controller made for a template that is gone (a scene change) starts again from this scene's.
  if (!slot || slot->flyObj.Get() != tmpl) {
    if (slot) slot->destroy();
    slot = std::make_shared<LineFlyController>(tmpl, info.count);
  }
  return slot.get();
}

// Goes from world to screen to canvas-local with the same camera for both steps. It reads the
// stored scene controller without searching, so GetUIFlyElementController must run first; a
// missing controller or canvas gives (0, 0). On a centred 1080 x 1920 overlay canvas, screen point
// (700, 1800) becomes (160, 840).
Vector2 UIFlyElementSys::ToCanvas(Vector3 world) {
  UIFlyElementController* scene = _uiFlyElementController.Get();
  const Engine::Canvas* canvas = scene ? scene->Canvas() : nullptr;
  const Engine::RectTransform* rt = canvas ? canvas->GetRectTransform() : nullptr;
  if (!rt) return {};
  const Engine::Camera* cam = scene->Camera();
  const Vector2 screen = Engine::RectTransformUtility::WorldToScreenPoint(cam, world);
  Vector2 local{};
  Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, screen, cam, local);
  return local;
}

// The position is read once at launch, so a counter that moves later is not followed. The suffix
// is appended as is and must start with a slash.
Vector3 UIFlyElementSys::EndOf(bool isActity, const char* suffix) {
  UIFlyElementController* scene = GetUIFlyElementController();
  if (!scene) return {};
  if (const Engine::Canvas* canvas = scene->Canvas()) {
    std::string path = isActity ? "TranPanel/Panel/PanelMainEvent" : "TranPanel/Panel/PanelMain";
    path += suffix;
    if (const Engine::Transform* counter = canvas->GetTransform()->Find(path))
      if (dynamic_cast<const Engine::RectTransform*>(counter)) return counter->Position();
  }
  return scene->EndPos();
}

float UIFlyElementSys::PlayFlyEffect(FlyItem kind, Vector3 beginWorld, Vector3 endWorld) {
  UIFlyElementController* scene = GetUIFlyElementController();
  if (!scene) {
    Engine::Debug::LogError("UIFlyElementSys: no UIFlyElementController in the scene");
    return 0;
  }
  scene->PlayAudio(kind);
  LineFlyController* line = GetLineFlyController(kind);
  if (!line || !line->flyObj) {
    Engine::Debug::LogError("UIFlyElementSys: no template for fly item " + std::to_string(static_cast<int>(kind)));
    return 0;
  }
  return line->PlayFlyEffectSeq(ToCanvas(beginWorld), ToCanvas(endWorld));
}

float UIFlyElementSys::PlayFlyCoinEffect(Vector3 beginPos, bool isActity) {
  return PlayFlyEffect(isActity ? FlyItem::coinEvent : FlyItem::coin, beginPos,
                       EndOf(isActity, "/Topbar/Main/Gold/Image"));
}

float UIFlyElementSys::PlayFlyGemEffect(Vector3 beginPos, bool isActity) {
  // Gems share one template; the flag only changes which counter they fly to.
  return PlayFlyEffect(FlyItem::gem, beginPos, EndOf(isActity, "/Topbar/Main/Diamond/Image"));
}

float UIFlyElementSys::PlayFlyGemEffectFromCenter(bool is_actity) {
  UIFlyElementController* scene = GetUIFlyElementController();
  const Vector3 begin = scene ? scene->CenterPos() : Vector3{};
  return PlayFlyEffect(FlyItem::gem, begin, EndOf(is_actity, "/Topbar/Main/Diamond/Image"));
}

float UIFlyElementSys::PlayFlyPotionEffect(Vector3 beginPos, bool isActity) {
  return PlayFlyEffect(isActity ? FlyItem::potionEvent : FlyItem::potion, beginPos,
                       EndOf(isActity, "/Topbar/Main/Potion/Image"));
}

float UIFlyElementSys::PlayFlyPotionEffectFromCenter(bool is_actity) {
  UIFlyElementController* scene = GetUIFlyElementController();
  const Vector3 begin = scene ? scene->CenterPos() : Vector3{};
  return PlayFlyEffect(is_actity ? FlyItem::potionEvent : FlyItem::potion, begin,
                       EndOf(is_actity, "/Topbar/Main/Potion/Image"));
}

// A single sprite has i = 0, so there is no delay or pause: it lands after 0.2 + 1 = 1.2 s.
float UIFlyElementSys::PlayFlyKeyEffect(Vector3 beginPos, bool isActity) {
  return PlayFlyEffect(FlyItem::key, beginPos, EndOf(isActity, "/KeyProgress/img_icon/"));
}

float UIFlyElementSys::PlayFlyCrownEffect(Vector3 beginPos, bool isActity) {
  return PlayFlyEffect(FlyItem::crown, beginPos, EndOf(isActity, "/TopRanking/ImageRank"));
}

}  // namespace Tarsk
