#pragma once
// Reward fly effects: a burst of small sprites springs up where a reward was earned and flies
// along a curve to the matching counter of the head-up display, with a sound.
//
// UIFlyElementSys::Instance() is the process-wide entry point. Each play operation finds the
// scene's UIFlyElementController (looked up again whenever the one found before is gone), plays
// the kind's clip on its fly audio source, converts the world start and end into canvas-local
// points through the controller's camera and starts the sprites of that kind (10 coins, 4 gems,
// 6 potions, 1 key or crown; any other kind value flies one coin). The end is the HUD counter at
// "TranPanel/Panel/PanelMain..." (or "PanelMainEvent..." on event screens) under the canvas, else
// the controller's default end anchor. A trailing "/" in a counter path is ignored (Find).
//
// Sprite i of n (a = 2 when n < 11, else 1) starts after a * 0.02 * i s, parented to its
// template's parent at scale 0.65 and (begin, -100): a 0.2 s jitter to a random point within 20
// units, a pause of a * 0.015 * i s, then together a 0.6 s Catmull-Rom path (ease in-sine, through
// the midpoint to (end, -100)) and a 1 s scale to 0.85 (ease in-back). It is then recycled:
// deactivated, placed at zero with no rotation and scale one, back in its kind's pool.
//
// The returned duration: the overall sequence's duration, in which every sprite's start delay is
// an offset counted inside it (see Sequence in engine/tween.h). So the value is never below the
// latest landing, max over i of (a * 0.02 * i + 0.2 + a * 0.015 * i + 1): the logic may update
// its counter when that time has passed and every sprite has landed. 1.83 s for ten coins.
//
// Every tween runs on unscaled time: the effect plays at normal speed while the game is paused
// or slowed. Each sprite's tweens are tied to it: a sprite destroyed in flight stops and is not
// recycled. Pools and the per-kind controllers survive scene changes: a pooled sprite that no
// longer exists is skipped, and a kind's controller is rebuilt when its template is gone or
// belongs to another scene controller. Without a scene controller nothing plays and the
// duration is 0 (an error line). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

enum class FlyItem : std::int32_t { coin = 0, coinEvent = 1, gem = 2, key = 3, potion = 4, potionEvent = 5, crown = 6 };

struct AudioClipSound {
  std::shared_ptr<Engine::AudioClip> audioValue;
  FlyItem audioKey = FlyItem::coin;
};

// The scene's templates, anchors, canvas, camera and sounds; every field is set in the scene.
class UIFlyElementController : public Engine::Behaviour {
 public:
  // Deactivates the coin template and activates this object.
  void Init();
  Engine::Vector3 EndPos() const;
  Engine::Vector3 CenterPos() const;
  Engine::Canvas* Canvas() const { return _canvas.Get(); }
  Engine::Camera* Camera() const { return _cam.Get(); }
  Engine::RectTransform* GetEndTransform() const { return _endPosTrans.Get(); }
  Engine::GameObject* GetCoinTemplate() const { return _coinTemplateGo.Get(); }
  Engine::GameObject* GetCoinEventTemplate() const { return _coinEventTemplateGo.Get(); }
  Engine::GameObject* GetPotionTemplate() const { return _potionTemplateGo.Get(); }
  Engine::GameObject* GetPotionEventTemplate() const { return _potionEventTemplateGo.Get(); }
  Engine::GameObject* GetGemTemplate() const { return _gemTemplateGo.Get(); }
  Engine::GameObject* GetKeyTemplate() const { return _keyTemplateGo.Get(); }
  Engine::GameObject* GetCrownTemplate() const { return _crownTemplateGo.Get(); }
  // Plays the first clip listed for type on flyAudioSource (cutting the one before); silent
  // without either.
  void PlayAudio(FlyItem type);

  Engine::Handle<Engine::GameObject> _coinTemplateGo, _coinEventTemplateGo, _potionTemplateGo,
      _potionEventTemplateGo, _gemTemplateGo, _keyTemplateGo, _crownTemplateGo;
  Engine::Handle<Engine::RectTransform> _endPosTrans;
  Engine::Handle<Engine::RectTransform> _centerPosTrans;
  Engine::Handle<Engine::Canvas> _canvas;
  Engine::Handle<Engine::Camera> _cam;
  std::vector<AudioClipSound> audioList;
  Engine::Handle<Engine::AudioSource> flyAudioSource;
};

// The sprites of one kind: the template, how many fly per effect, and the idle ones.
class LineFlyController : public std::enable_shared_from_this<LineFlyController> {
 public:
  LineFlyController(Engine::GameObject* flyObj, int flyNum);
  LineFlyController(const LineFlyController&) = delete;
  LineFlyController& operator=(const LineFlyController&) = delete;

  // An idle sprite; a new copy of the template (at the scene root) when none is left. Null when
  // the template is gone.
  Engine::GameObject* GetFlyGo();
  // Deactivates the sprite, resets its placement and pools it; a destroyed one is dropped.
  void RecyleCoinGo(Engine::GameObject* obj);
  Engine::GameObject* GetFlyParent() const;
  // Forgets the idle sprites (they are not destroyed).
  void destroy();
  // Starts the effect between two canvas-local points; returns its duration (header comment).
  float PlayFlyEffectSeq(Engine::Vector2 begin_pos, Engine::Vector2 end_pos);

  Engine::Handle<Engine::GameObject> flyObj;
  int flyNum;
  std::vector<Engine::Handle<Engine::GameObject>> _flyObjList;
};

class UIFlyElementSys {
 public:
  static UIFlyElementSys& Instance();

  float PlayFlyCoinEffect(Engine::Vector3 beginPos, bool isActity);
  float PlayFlyGemEffect(Engine::Vector3 beginPos, bool isActity);
  float PlayFlyGemEffectFromCenter(bool is_actity);
  float PlayFlyPotionEffect(Engine::Vector3 beginPos, bool isActity);
  float PlayFlyPotionEffectFromCenter(bool is_actity);
  float PlayFlyKeyEffect(Engine::Vector3 beginPos, bool isActity);
  float PlayFlyCrownEffect(Engine::Vector3 beginPos, bool isActity);
  // Any kind between two world points (the play operations above come here).
  float PlayFlyEffect(FlyItem kind, Engine::Vector3 beginWorld, Engine::Vector3 endWorld);

  // The scene controller, found (and Init) again when the one before is gone; null when none.
  UIFlyElementController* GetUIFlyElementController();
  // The kind's controller, made or rebuilt from the current scene controller; null without one.
  LineFlyController* GetLineFlyController(FlyItem kind);
  void Destroy() {}

  // The per-kind controllers, made on first use.
  std::map<FlyItem, std::shared_ptr<LineFlyController>> flyCtlDic;

 private:
  UIFlyElementSys() = default;
  // The world position of the counter at P + suffix under the canvas, else the end anchor.
  Engine::Vector3 EndOf(bool isActity, const char* suffix);
  Engine::Vector2 ToCanvas(Engine::Vector3 world);
  Engine::Handle<UIFlyElementController> _uiFlyElementController;
};

}  // namespace Tarsk
