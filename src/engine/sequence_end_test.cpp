// A sequence's end against what it holds: its duration never falls below a nested tween's end in
// single precision, and a nested tween that has finished leaves its target alone afterwards.
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/tween.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::GameObject;
using Engine::Tweens;
using Engine::Vector3;

class SequenceEndTest : public Testing::EngineFixture {};

// 0.36f + 0.7f is 1.06000000238... in double; the nearest float lies below it.
TEST_F(SequenceEndTest, DurationRoundsUpSoEveryNestedTweenCompletes) {
  auto* go = GameObject::Create("Sprite");
  int completed = 0;
  auto move = Tweens::LocalMove(go->GetTransform(), {10, 0, 0}, 0.7f);
  move->SetDelay(0.36f).OnComplete([&] { ++completed; });
  auto seq = Tweens::NewSequence();
  seq->Join(move);
  EXPECT_GE(double(seq->Duration()), double(0.36f) + double(0.7f));
  Frames(2, 0.6f);
  EXPECT_FALSE(seq->IsActive());
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{10, 0, 0}));
}

// A pooled sprite reused while the sequence that flew it still runs keeps its new placement.
TEST_F(SequenceEndTest, FinishedNestedTweenNoLongerWritesItsTarget) {
  auto* go = GameObject::Create("Sprite");
  auto seq = Tweens::NewSequence();
  seq->Append(Tweens::LocalMove(go->GetTransform(), {10, 0, 0}, 0.1f));
  seq->AppendInterval(1);
  Frames(3, 0.1f);
  ASSERT_TRUE(seq->IsActive());
  go->GetTransform()->SetLocalPosition({-5, 0, 0});
  Frames(2, 0.1f);
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{-5, 0, 0}));
}

}  // namespace
