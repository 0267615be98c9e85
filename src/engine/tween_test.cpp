#include "engine/tween.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/time.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Tweens;
using Engine::Vector3;

class TweenTest : public Testing::EngineFixture {
 protected:
  Engine::Transform* NewTransform(const char* name = "Spinner") {
    return GameObject::Create(name)->GetTransform();
  }
};

TEST_F(TweenTest, EndlessLocalRotationTurnsOnceRoundPerLoopAndKillStopsItWhereItIs) {
  auto* t = NewTransform();
  int completes = 0, kills = 0;
  auto spin = Tweens::LocalRotate(t, {0, 0, -360}, 2.0f, Engine::RotateMode::FastBeyond360);
  spin->SetEase(Engine::Ease::Linear).SetLoops(-1, Engine::LoopType::Restart);
  spin->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  EXPECT_TRUE(spin->IsPlaying());
  Frame(0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -90);
  Frames(3, 0.5f);  // 2.0 s: back at the start of the next loop
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, 0);
  Frames(3, 0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -270);
  EXPECT_TRUE(spin->IsPlaying());
  EXPECT_EQ(spin->Duration(), std::numeric_limits<float>::infinity());

  spin->Kill();
  EXPECT_FALSE(spin->IsPlaying());
  EXPECT_FALSE(spin->IsActive());
  spin->Kill();  // once is all it takes
  Frame(0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -270);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, FastRotationTakesTheShortWay) {
  auto* t = NewTransform();
  Tweens::LocalRotate(t, {0, 0, 270}, 1.0f)->SetEase(Engine::Ease::Linear);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -45);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -90);
}

TEST_F(TweenTest, AFiniteTweenCompletesOnceAtItsEnd) {
  auto* t = NewTransform();
  t->SetLocalScale({0, 0, 0});
  int updates = 0, completes = 0, kills = 0;
  std::vector<float> order;
  auto tw = Tweens::LocalScale(t, {1, 1, 1}, 0.2f);
  tw->SetEase(Engine::Ease::Linear)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] { order.push_back(1); ++completes; })
      .OnKill([&] { order.push_back(2); ++kills; });
  Frame(0.1f);
  EXPECT_NEAR(t->LocalScale().x, 0.5f, 1e-6);
  Frame(0.15f);
  EXPECT_EQ(t->LocalScale(), (Vector3{1, 1, 1}));
  EXPECT_TRUE(tw->IsComplete());
  Frame(0.1f);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(order, (std::vector<float>{1, 2}));
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEnd) {
  auto* t = NewTransform();
  int completes = 0;
  auto tw = Tweens::LocalMove(t, {10, 0, 0}, 5.0f);
  tw->OnComplete([&] { ++completes; });
  Frame(0.1f);
  tw->Kill(true);
  EXPECT_EQ(t->LocalPosition(), (Vector3{10, 0, 0}));
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, LoopsYoyoDelayAndUnscaledTime) {
  float value = -1;
  auto yoyo = Tweens::To([&](float v) { value = v; }, 0, 1, 1.0f);
  yoyo->SetEase(Engine::Ease::Linear).SetLoops(2, Engine::LoopType::Yoyo);
  EXPECT_FLOAT_EQ(yoyo->Duration(), 2.0f);
  Frame(1.5f);
  EXPECT_FLOAT_EQ(value, 0.5f);
  Frame(1.0f);
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_TRUE(yoyo->IsComplete());

  Engine::Time::SetTimeScale(0);
  float scaled = -1, unscaled = -1;
  Tweens::To([&](float v) { scaled = v; }, 0, 1, 1.0f)->SetEase(Engine::Ease::Linear);
  Tweens::To([&](float v) { unscaled = v; }, 0, 1, 1.0f)->SetEase(Engine::Ease::Linear).SetUpdate(true).SetDelay(0.25f);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(scaled, 0.0f);
  EXPECT_FLOAT_EQ(unscaled, 0.25f);
}

TEST_F(TweenTest, DestroyingTheTargetOrTheLinkedObjectKillsWithoutCompleting) {
  auto* t = NewTransform();
  int completes = 0, kills = 0;
  auto tw = Tweens::LocalRotate(t, {0, 0, 90}, 1.0f);
  tw->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  auto* owner = GameObject::Create("Owner");
  float v = 0;
  auto linked = Tweens::To([&](float x) { v = x; }, 0, 1, 1.0f);
  linked->SetLink(owner);
  Frame(0.1f);
  Engine::DestroyImmediate(t->GetGameObject());
  Engine::DestroyImmediate(owner);
  Frame(0.1f);
  EXPECT_FALSE(tw->IsActive());
  EXPECT_FALSE(linked->IsActive());
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  EXPECT_THROW(Tweens::LocalRotate(nullptr, {}, 1), Engine::MissingReferenceError);
  EXPECT_THROW(Tweens::To(nullptr, 0, 1, -1), std::invalid_argument);
}

}  // namespace

namespace {

class SequenceTest : public Testing::EngineFixture {};

TEST_F(SequenceTest, AppendJoinIntervalsAndCallbacksShareOneTimeline) {
  auto* a = GameObject::Create("A")->GetTransform();
  auto* b = GameObject::Create("B")->GetTransform();
  std::vector<std::string> events;
  auto move = Tweens::LocalMove(a, {1, 0, 0}, 1.0f);
  move->SetEase(Engine::Ease::Linear).OnComplete([&] { events.push_back("move done"); });
  auto scale = Tweens::LocalScale(b, {3, 3, 3}, 0.5f);
  scale->SetEase(Engine::Ease::Linear);
  auto seq = Tweens::NewSequence();
  seq->Append(move).Join(scale).AppendInterval(0.5f).AppendCallback([&] { events.push_back("callback"); });
  auto late = Tweens::LocalMove(b, {0, 2, 0}, 1.0f);
  late->SetEase(Engine::Ease::Linear);
  seq->Append(late);
  seq->OnComplete([&] { events.push_back("sequence done"); });
  EXPECT_FLOAT_EQ(seq->Duration(), 2.5f);
  EXPECT_EQ(Tweens::ActiveCount(), 1u);  // nested tweens run only inside the sequence

  Frame(0.25f);
  EXPECT_FLOAT_EQ(a->LocalPosition().x, 0.25f);
  EXPECT_FLOAT_EQ(b->LocalScale().x, 2.0f);
  Frame(0.75f);
  EXPECT_FLOAT_EQ(a->LocalPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(b->LocalScale().x, 3.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"move done"}));
  Frame(0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"move done", "callback"}));
  EXPECT_NEAR(b->LocalPosition().y, 0.0f, 1e-5);
  Frame(0.5f);
  EXPECT_NEAR(b->LocalPosition().y, 1.0f, 1e-5);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(b->LocalPosition().y, 2.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"move done", "callback", "sequence done"}));
  EXPECT_FALSE(seq->IsActive());

  auto endless = Tweens::LocalMove(a, {}, 1);
  endless->SetLoops(-1);
  EXPECT_THROW(Tweens::NewSequence()->Append(endless), std::invalid_argument);
  auto other = Tweens::NewSequence();
  EXPECT_THROW(other->Append(move), std::invalid_argument);  // already ran
}

TEST_F(SequenceTest, StartDelayAndPathThroughWaypoints) {
  auto* t = GameObject::Create("Coin")->GetTransform();
  auto path = Tweens::Path(t, {{10, 0, 0}, {10, 10, 0}}, 2.0f);
  path->SetEase(Engine::Ease::Linear);
  auto seq = Tweens::NewSequence();
  seq->Append(path).SetDelay(0.5f);
  Frame(0.5f);
  EXPECT_EQ(t->Position(), (Vector3{0, 0, 0}));
  Frame(1.0f);  // halfway along the chords: the first waypoint
  EXPECT_NEAR(t->Position().x, 10, 1e-4);
  EXPECT_NEAR(t->Position().y, 0, 1e-4);
  Frame(0.5f);
  EXPECT_GT(t->Position().x, 10.0f);  // the curve bulges past the corner
  Frame(0.5f);
  EXPECT_EQ(t->Position(), (Vector3{10, 10, 0}));
  EXPECT_TRUE(seq->IsComplete());
}

}  // namespace
