// Fly effects with the manual clock: every sprite's timeline against a python3 reference that
// evaluates the same jitter, pause, path and scale by hand, the returned duration in single
// precision, the kind table, pools over two waves, time scale 0 and scene changes.
#include "ui/fly/fly_effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "testing/bit_oracle.h"
#include "testing/engine_fixture.h"
#include "testing/frame_table.h"
#include "testing/run_tool.h"

namespace {

using Engine::GameObject;
using Engine::RectTransform;
using Engine::Vector2;
using Engine::Vector3;
using Tarsk::FlyItem;
using Tarsk::UIFlyElementSys;

constexpr auto kRect = GameObject::TransformKind::Rect;
constexpr float kDt = 1.0f / 64;  // no phase boundary of the effect falls near a frame
const char* const kScript = TARSK_SOURCE_DIR "/src/ui/fly/fly_reference.py";

std::vector<std::string> Reference(const std::string& lines) {
  std::istringstream in(Testing::RunTool(std::string("/usr/bin/python3 ") + kScript, lines));
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// An overlay canvas on a 1080 x 1920 screen (canvas units are pixels from the screen centre) with
// the HUD counters, a fly layer holding the seven templates, and the scene controller.
class FlyEffectsTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Engine::Screen::SetSize(1080, 1920);
    BuildScene();
  }
  void BuildScene() {
    canvas_go = GameObject::Create("Canvas", nullptr, kRect);
    auto* canvas = canvas_go->AddComponent<Engine::Canvas>();
    Counter("TranPanel/Panel/PanelMain/Topbar/Main/Gold/Image", {100, 1800});
    Counter("TranPanel/Panel/PanelMainEvent/Topbar/Main/Gold/Image", {120, 1700});
    Counter("TranPanel/Panel/PanelMain/Topbar/Main/Diamond/Image", {300, 1800});
    Counter("TranPanel/Panel/PanelMainEvent/Topbar/Main/Diamond/Image", {320, 1700});
    Counter("TranPanel/Panel/PanelMain/Topbar/Main/Potion/Image", {500, 1800});
    Counter("TranPanel/Panel/PanelMain/KeyProgress/img_icon", {700, 1800});
    Counter("TranPanel/Panel/PanelMain/TopRanking/ImageRank", {900, 1800});
    layer = GameObject::Create("FlyLayer", canvas_go, kRect);
    auto* go = GameObject::Create("FlyController");
    ctl = go->AddComponent<Tarsk::UIFlyElementController>();
    ctl->_coinTemplateGo = Template("Coin", true);
    ctl->_coinEventTemplateGo = Template("CoinEvent", false);
    ctl->_gemTemplateGo = Template("Gem", false);
    ctl->_keyTemplateGo = Template("Key", false);
    ctl->_potionTemplateGo = Template("Potion", false);
    ctl->_potionEventTemplateGo = Template("PotionEvent", false);
    ctl->_crownTemplateGo = Template("Crown", false);
    ctl->_endPosTrans = Anchor("EndAnchor", {540, 1900});
    ctl->_centerPosTrans = Anchor("CenterAnchor", {540, 960});
    ctl->_canvas = canvas;
    source = go->AddComponent<Engine::AudioSource>();
    ctl->flyAudioSource = source;
    ctl->audioList = {{coin_clip, FlyItem::coin}, {gem_clip, FlyItem::gem}, {event_clip, FlyItem::coinEvent}};
  }
  RectTransform* Anchor(const char* name, Vector2 screen) {
    auto* rt = static_cast<RectTransform*>(GameObject::Create(name, canvas_go, kRect)->GetTransform());
    rt->SetPosition({screen.x, screen.y, 0});
    return rt;
  }
  void Counter(const std::string& path, Vector2 screen) {
    GameObject* at = canvas_go;
    std::size_t start = 0;
    while (start < path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      const std::string part = path.substr(start, slash - start);
      GameObject* next = at->FindChild(part);
      at = next ? next : GameObject::Create(part, at, kRect);
      start = slash + 1;
    }
    at->GetTransform()->SetPosition({screen.x, screen.y, 0});
  }
  GameObject* Template(const char* name, bool active) {
    auto* go = GameObject::Create(name, layer, kRect);
    go->AddComponent<Engine::Image>();
    go->SetActive(active);
    return go;
  }
  // Sprites under the fly layer (the templates excluded), in creation order.
  std::vector<GameObject*> Sprites() const {
    std::vector<GameObject*> out;
    for (std::size_t i = 7; i < layer->ChildCount(); ++i) out.push_back(layer->GetChild(i));
    return out;
  }
  int ActiveSprites() const {
    int n = 0;
    for (GameObject* s : Sprites()) n += s->ActiveSelf() ? 1 : 0;
    return n;
  }
  static std::size_t Pool(FlyItem k) {
    auto& dic = UIFlyElementSys::Instance().flyCtlDic;
    auto it = dic.find(k);
    return it == dic.end() || !it->second ? 0 : it->second->_flyObjList.size();
  }
  // The jitter directions the next n sprites draw from the generator seeded with seed.
  static std::vector<Vector2> Jitters(std::uint32_t seed, int n) {
    Engine::Random::InitState(seed);
    std::vector<Vector2> out;
    for (int i = 0; i < n; ++i) out.push_back(Engine::Random::InsideUnitCircle());
    Engine::Random::InitState(seed);
    return out;
  }

  GameObject *canvas_go = nullptr, *layer = nullptr;
  Tarsk::UIFlyElementController* ctl = nullptr;
  Engine::AudioSource* source = nullptr;
  std::shared_ptr<Engine::AudioClip> coin_clip = Engine::AudioClip::Create("coin", 1);
  std::shared_ptr<Engine::AudioClip> gem_clip = Engine::AudioClip::Create("gem", 1);
  std::shared_ptr<Engine::AudioClip> event_clip = Engine::AudioClip::Create("coinEvent", 1);
};

// Ten coins from screen (300, 500) to the gold counter at (100, 1800): canvas (-240, -460) to
// (-440, 840). Every sprite's place, scale and active flag after every frame, against the hand
// evaluation; the duration against single precision, and no sprite lands after it.
TEST_F(FlyEffectsTest, CoinTimelinePerSpriteFollowsTheReference) {
  const std::vector<Vector2> jit = Jitters(11, 10);
  const float duration = UIFlyElementSys::Instance().PlayFlyCoinEffect({300, 500, 0}, false);
  EXPECT_EQ(Reference("duration 10\n").at(0), Testing::FloatBits(duration));
  EXPECT_NEAR(duration, 1.83f, 1e-6f);
  EXPECT_EQ(source->Clip(), coin_clip);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FALSE(ctl->_coinTemplateGo->ActiveSelf());  // Init deactivates the coin template only
  EXPECT_FALSE(ctl->_gemTemplateGo->ActiveSelf());
  const std::vector<GameObject*> sprites = Sprites();
  ASSERT_EQ(sprites.size(), 10u);

  Testing::FrameTable table("coin sprites (x, y, z, scale, active) and the pool", {"x", "y", "z", "scale", "active"});
  std::string lines;
  std::vector<std::vector<float>> ours;
  const int frames = static_cast<int>(duration / kDt) + 3;
  double t = 0;
  for (int f = 0; f < frames; ++f) {
    Frame(kDt);
    t += kDt;
    for (int i = 0; i < 10; ++i) {
      Engine::Transform* tr = sprites[i]->GetTransform();
      const Vector3 p = tr->LocalPosition();
      std::vector<float> row{p.x, p.y, p.z, tr->LocalScale().x, sprites[i]->ActiveSelf() ? 1.0f : 0.0f};
      table.Add("s" + std::to_string(i), row);
      ours.push_back(row);
      lines += "sprite -240 -460 -440 840 " + Num(jit[i].x) + " " + Num(jit[i].y) + " " + std::to_string(i) +
               " 10 " + std::to_string(t) + "\n";
    }
    table.Add("pool", {static_cast<float>(Pool(FlyItem::coin))});
    // Until the returned time has passed, the last sprite is still in flight.
    if (t < duration - 1e-3) {
      EXPECT_TRUE(sprites[9]->ActiveSelf()) << "t=" << t;
    }
  }
  const std::vector<std::string> want = Reference(lines);
  ASSERT_EQ(want.size(), ours.size());
  for (std::size_t r = 0; r < ours.size(); ++r) {
    std::istringstream in(want[r]);
    for (std::size_t c = 0; c < ours[r].size(); ++c) {
      float v = 0;
      in >> v;
      EXPECT_NEAR(ours[r][c], v, 0.02f) << "frame " << r / 10 + 1 << ", sprite " << r % 10 << ", column " << c;
    }
  }
  EXPECT_EQ(Pool(FlyItem::coin), 10u);
  EXPECT_EQ(Engine::Tweens::ActiveCount(), 0u);
}

struct KindCase {
  const char* name;
  std::function<float(bool)> play;
  bool actity;
  const char* tmpl;
  std::size_t sprites;
  Vector2 end_screen;  // where sprite 0 is at 1 s: its path has ended, it has not landed yet
  const char* clip;    // null: none played
};

TEST_F(FlyEffectsTest, KindsTemplatesCountsAndEnds) {
  UIFlyElementSys* s = &UIFlyElementSys::Instance();
  const KindCase cases[] = {
      {"coin", [s](bool a) { return s->PlayFlyCoinEffect({10, 10, 0}, a); }, false, "Coin", 10, {100, 1800}, "coin"},
      {"coin event", [s](bool a) { return s->PlayFlyCoinEffect({10, 10, 0}, a); }, true, "CoinEvent", 10, {120, 1700},
       "coinEvent"},
      {"gem event", [s](bool a) { return s->PlayFlyGemEffect({10, 10, 0}, a); }, true, "Gem", 4, {320, 1700}, "gem"},
      {"gem centre", [s](bool a) { return s->PlayFlyGemEffectFromCenter(a); }, false, "Gem", 4, {300, 1800}, "gem"},
      {"potion", [s](bool a) { return s->PlayFlyPotionEffect({10, 10, 0}, a); }, false, "Potion", 6, {500, 1800}, nullptr},
      // No event potion counter: the default end anchor.
      {"potion event centre", [s](bool a) { return s->PlayFlyPotionEffectFromCenter(a); }, true, "PotionEvent", 6,
       {540, 1900}, nullptr},
      {"key (trailing /)", [s](bool a) { return s->PlayFlyKeyEffect({10, 10, 0}, a); }, false, "Key", 1, {700, 1800},
       nullptr},
      {"crown", [s](bool a) { return s->PlayFlyCrownEffect({10, 10, 0}, a); }, false, "Crown", 1, {900, 1800}, nullptr},
      {"other value", [s](bool) { return s->PlayFlyEffect(FlyItem(42), {10, 10, 0}, {100, 1800, 0}); }, false, "Coin", 1,
       {100, 1800}, nullptr},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE(k.name);
    source->SetClip(nullptr);
    const float d = k.play(k.actity);
    EXPECT_GT(d, 1.19f);
    EXPECT_EQ(source->Clip() ? source->Clip()->Name() : std::string("none"), k.clip ? k.clip : "none");
    std::vector<GameObject*> fresh;  // the earlier effects have landed: what flies is this one's
    for (GameObject* g : Sprites())
      if (g->ActiveSelf()) fresh.push_back(g);
    ASSERT_EQ(fresh.size(), k.sprites);
    for (GameObject* g : fresh) EXPECT_EQ(g->Name(), k.tmpl);
    const bool from_centre = std::string(k.name).find("centre") != std::string::npos;
    const Vector2 b = from_centre ? Vector2{0, 0} : Vector2{10 - 540, 10 - 960};
    for (GameObject* g : fresh) {
      EXPECT_EQ(g->GetTransform()->LocalPosition(), (Vector3{b.x, b.y, -100}));
      EXPECT_EQ(g->GetTransform()->LocalScale(), (Vector3{0.65f, 0.65f, 0.65f}));
    }
    Frames(64, kDt);  // 1 s: the first sprite's path has ended, it has not landed yet
    float nearest = 1e9f;
    for (GameObject* g : fresh) {
      const Vector3 p = g->GetTransform()->LocalPosition();
      nearest = std::min(nearest, std::hypot(p.x - (k.end_screen.x - 540), p.y - (k.end_screen.y - 960)));
    }
    EXPECT_LT(nearest, 1e-3f);
    Frames(static_cast<int>(d / kDt) - 60, kDt);
    for (GameObject* g : fresh) EXPECT_FALSE(g->ActiveSelf());
  }
}

// Two coin effects 0.1 s apart fly twenty sprites; the pool then holds twenty, and a third wave
// takes its sprites from there, each reset (zero place, no rotation, scale one) when it landed.
TEST_F(FlyEffectsTest, PoolsServeTheNextWaves) {
  auto& sys = UIFlyElementSys::Instance();
  Testing::FrameTable table("two waves", {"active sprites", "pool"});
  const float d1 = sys.PlayFlyCoinEffect({300, 500, 0}, false);
  Frames(6, kDt);
  const float d2 = sys.PlayFlyCoinEffect({600, 500, 0}, false);
  EXPECT_EQ(d1, d2);
  EXPECT_EQ(Sprites().size(), 20u);
  int most = 0;
  for (int f = 0; f < 130; ++f) {
    Frame(kDt);
    table.Add({float(ActiveSprites()), float(Pool(FlyItem::coin))});
    most = std::max(most, ActiveSprites());
  }
  EXPECT_EQ(most, 20);
  EXPECT_EQ(Pool(FlyItem::coin), 20u);
  for (GameObject* g : Sprites()) {
    EXPECT_EQ(g->GetTransform()->LocalPosition(), (Vector3{}));
    EXPECT_EQ(g->GetTransform()->LocalScale(), Vector3::One());
    EXPECT_EQ(g->GetTransform()->LocalRotation(), Engine::Quaternion{});
  }
  sys.PlayFlyCoinEffect({300, 500, 0}, false);
  EXPECT_EQ(Sprites().size(), 20u);  // nothing new was made
  EXPECT_EQ(Pool(FlyItem::coin), 10u);
  EXPECT_EQ(ActiveSprites(), 10);
}

TEST_F(FlyEffectsTest, PlaysInRealTimeWhileTheGameIsPaused) {
  Engine::Time::SetTimeScale(0);
  const float d = UIFlyElementSys::Instance().PlayFlyCoinEffect({300, 500, 0}, false);
  Frames(static_cast<int>(d / kDt) + 1, kDt);
  EXPECT_EQ(ActiveSprites(), 0);
  EXPECT_EQ(Pool(FlyItem::coin), 10u);
}

// Pools and per-kind controllers outlive a scene: the old scene's sprites are skipped, the kind's
// controller starts again from the new scene's controller, and a sprite destroyed in flight is
// not recycled.
TEST_F(FlyEffectsTest, SceneChangesAndSpritesDestroyedInFlight) {
  auto& sys = UIFlyElementSys::Instance();
  float d = sys.PlayFlyCoinEffect({300, 500, 0}, false);
  Frames(static_cast<int>(d / kDt) + 1, kDt);
  ASSERT_EQ(Pool(FlyItem::coin), 10u);
  // A pooled sprite destroyed meanwhile is skipped: a fresh copy takes its place.
  Engine::DestroyImmediate(Sprites()[4]);
  sys.PlayFlyCoinEffect({300, 500, 0}, false);
  EXPECT_EQ(ActiveSprites(), 10);
  Frames(static_cast<int>(d / kDt) + 1, kDt);

  Engine::SceneManager::ReloadActiveScene();
  EXPECT_EQ(sys.PlayFlyCoinEffect({300, 500, 0}, false), 0.0f);  // no controller in the new scene
  BuildScene();
  Engine::LogCapture log;
  d = sys.PlayFlyCoinEffect({300, 500, 0}, false);
  EXPECT_NEAR(d, 1.83f, 1e-6f);
  EXPECT_EQ(sys.GetUIFlyElementController(), ctl);
  EXPECT_EQ(sys.flyCtlDic.at(FlyItem::coin)->flyObj.Get(), ctl->_coinTemplateGo.Get());
  const std::vector<GameObject*> sprites = Sprites();
  ASSERT_EQ(sprites.size(), 10u);

  Frames(20, kDt);
  Engine::Destroy(sprites[3]);
  Frames(static_cast<int>(d / kDt), kDt);
  EXPECT_EQ(Pool(FlyItem::coin), 9u);
  for (const auto& h : sys.flyCtlDic.at(FlyItem::coin)->_flyObjList) EXPECT_TRUE(h);
  EXPECT_EQ(log.Count(Engine::LogType::Exception), 0u);
  EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}

}  // namespace
