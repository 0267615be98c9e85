/*
 * Runs tweens through the engine's frame loop and compares what they drive with hand-worked
 * numbers. A test builds a tween on a fresh transform or a captured local, advances time with the
 * fixture's Frame(seconds), then reads back the transform, the local and the counters or event
 * lists its callbacks fill. Where a value halfway is checked, the ease is set to Linear, since a
 * tween starts with OutQuad and would give other numbers. Path tweens are measured against points
 * computed by a Python script, fed and parsed by ReferencePath. Sequence tests put several tweens
 * on one timeline and check order, length and survival when an object is destroyed.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/time.h"
#include "testing/engine_fixture.h"
#include "testing/run_tool.h"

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

// The turn is -360 degrees in 2 s, or -90 per 0.5 s frame. At 2.0 s the endless Restart loop must
// read as progress 0 of the second loop, not 1 of the first, hence 0 rather than -360. At 3.5 s it
// is 1.5 s into that loop: 1.5 / 2 * -360 = -270, and this value must stay after the kill.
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
  // A second Kill on a stopped tween must do nothing: OnKill is counted once, below.
  spin->Kill();  // once is all it takes
  Frame(0.5f);
  EXPECT_FLOAT_EQ(t->LocalEulerAngles().z, -270);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

// Going from 0 to 270 is more than 180 degrees, so Fast turns -90 instead: -45 at half time, and
// the final angle reads -90, not 270.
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
  // Total time is now 0.25 s, past the 0.2 s duration. Progress must stop at 1, so the scale
  // equals the end value exactly instead of overshooting to 1.25.
  Frame(0.15f);
  EXPECT_EQ(t->LocalScale(), (Vector3{1, 1, 1}));
  EXPECT_TRUE(tw->IsComplete());
  // This frame comes after completion and must change nothing: updates stays at 2, one for each of
  // the two frames before it. The order list holds 1 for OnComplete and 2 for OnKill, so it also
  // proves which came first.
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
  // One short frame starts the tween, so Kill(true) has to jump from early in the 5 s to the end.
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
  // At 1.5 s the tween is halfway through its second loop, which Yoyo plays backwards: 1 - 0.5 =
  // 0.5. The next frame passes the 2 s total, and an even number of loops ends back at the start
  // value 0.
  Frame(1.5f);
  EXPECT_FLOAT_EQ(value, 0.5f);
  Frame(1.0f);
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_TRUE(yoyo->IsComplete());

  Engine::Time::SetTimeScale(0);
  float scaled = -1, unscaled = -1;
  Tweens::To([&](float v) { scaled = v; }, 0, 1, 1.0f)->SetEase(Engine::Ease::Linear);
  Tweens::To([&](float v) { unscaled = v; }, 0, 1, 1.0f)->SetEase(Engine::Ease::Linear).SetUpdate(true).SetDelay(0.25f);
  // With time scale 0 the scaled tween still begins and applies progress 0, which is why its value
  // moves from the -1 marker to 0. The unscaled one spends 0.25 s of the frame on its delay and
  // plays the remaining 0.25 s, so leftover time is not lost when a delay ends in mid-frame.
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
  // Both tweens get under way first, so the objects are destroyed in mid-run. The first is bound
  // to its object as target; the second only drives a float and depends on its link alone.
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

// The timeline is: move 0 to 1 s, scale joined at 0 to 0.5 s, a gap until 1.5 s, the callback at
// 1.5 s, then the late move from 1.5 to 2.5 s. Join does not extend it, because scale ends before
// move does.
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
  // OnComplete returns Tween&, on which Append and Join do not exist, so sequence calls must come
  // before it in a chain or stand alone as here.
  seq->OnComplete([&] { events.push_back("sequence done"); });
  EXPECT_FLOAT_EQ(seq->Duration(), 2.5f);
  EXPECT_EQ(Tweens::ActiveCount(), 1u);  // nested tweens run only inside the sequence

  Frame(0.25f);
  EXPECT_FLOAT_EQ(a->LocalPosition().x, 0.25f);
  // The scale goes from 1 to 3 in 0.5 s, so 0.25 s gives 1 + 0.5 * 2 = 2.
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
  auto path = Tweens::Path(t, {{10, 0, 0}, {10, 10, 0}}, 2.0f, 1);  // one sample: even along the chords
  path->SetEase(Engine::Ease::Linear);
  auto seq = Tweens::NewSequence();
  // The delay belongs to the sequence, not to the path: Append returns the Sequence, and SetDelay
  // acts on that. The first 0.5 s frame is used up by it, leaving the coin at its start.
  seq->Append(path).SetDelay(0.5f);
  Frame(0.5f);
  EXPECT_EQ(t->Position(), (Vector3{0, 0, 0}));
  Frame(1.0f);  // halfway along the chords: the first waypoint
  EXPECT_NEAR(t->Position().x, 10, 1e-4);
  EXPECT_NEAR(t->Position().y, 0, 1e-4);
  // Now 1.5 s of the path's 2 s are played: length 15 of 20, the middle of the second segment. In
  // the uniform Catmull-Rom form, with the last point doubled, x there is (-0 + 9 * 10 + 9 * 10 -
  // 10) / 16 = 10.625.
  Frame(0.5f);
  EXPECT_GT(t->Position().x, 10.0f);  // the curve bulges past the corner
  Frame(0.5f);
  EXPECT_EQ(t->Position(), (Vector3{10, 10, 0}));
  EXPECT_TRUE(seq->IsComplete());
}

}  // namespace

namespace {

class PathTweenTest : public Testing::EngineFixture {};

// Positions from the python3 reference (double precision) for the given progress values.
std::vector<Vector3> ReferencePath(int resolution, const std::vector<Vector3>& points, const std::vector<double>& progress,
                                   bool sine) {
  // The script's input is four lines: the resolution, all point coordinates in one row, the
  // progress values, and "sine" or a blank line for the ease. The stream writes six significant
  // digits by default, so test inputs need to fit in that; 0.125 and -300 do.
  std::ostringstream in;
  in << resolution << "\n";
  for (const auto& p : points) in << p.x << ' ' << p.y << ' ' << p.z << ' ';
  in << "\n";
  for (double t : progress) in << t << ' ';
  in << "\n" << (sine ? "sine" : "") << "\n";
  std::istringstream out(Testing::RunTool("python3 " TARSK_SOURCE_DIR "/src/engine/tween_path_reference.py", in.str()));
  std::vector<Vector3> result;
  // Reading stops at the first thing that is not a number, so a failed or broken script run yields
  // a short or empty list. The caller must check the size before indexing.
  for (Vector3 v; out >> v.x >> v.y >> v.z;) result.push_back(v);
  return result;
}

// Each case plays a path for 1 s under a parent that is moved, turned and scaled, so mixing up
// local and world space would give visibly wrong points. After every frame the sprite is compared
// with the reference point for the same progress.
TEST_F(PathTweenTest, PointsFollowTheCurveAtEvenSpeedLikeThePythonReference) {
  struct Case {
    const char* name;
    bool local;
    int resolution;
    Engine::Ease ease;
    Vector3 start;
    std::vector<Vector3> waypoints;
  };
  const std::vector<Case> cases = {
      // The fly effect's form: midpoint then end, in the parent's space, eased in-sine.
      {"local, two points, in-sine", true, 10, Engine::Ease::InSine, {-300, -500, -100}, {{0, 150, -100}, {300, 800, -100}}},
      {"local, a bent path in 3D", true, 10, Engine::Ease::Linear, {0, 0, 0}, {{10, 0, 5}, {10, 10, -5}, {0, 12, 0}}},
      {"local, one sample per segment", true, 1, Engine::Ease::Linear, {0, 0, 0}, {{10, 0, 0}, {10, 40, 0}}},
      {"local, fine sampling", true, 50, Engine::Ease::InSine, {1, 2, 3}, {{4, -6, 8}, {-10, 0, 2}, {5, 5, 5}}},
      {"world, under a moved parent", false, 10, Engine::Ease::Linear, {0, 0, 0}, {{10, 0, 0}, {10, 10, 0}}},
      {"a repeated point (zero-length segment)", true, 10, Engine::Ease::Linear, {0, 0, 0}, {{0, 0, 0}, {5, 5, 0}}},
  };
  constexpr int kFrames = 8;  // 0.125 s each over 1 s: progress values exact in binary
  std::vector<double> progress;
  // Starts at 1 because the first position seen is the one after the first frame; the last value
  // is 1, the end of the path.
  for (int i = 1; i <= kFrames; ++i) progress.push_back(i / double(kFrames));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* parent = GameObject::Create("Panel")->GetTransform();
    parent->SetLocalPosition({100, 50, 0});
    parent->SetLocalEulerAngles({0, 0, 30});
    parent->SetLocalScale({2, 2, 2});
    auto* sprite = GameObject::Create("Sprite", parent->GetGameObject())->GetTransform();
    // The start is set after the parent's transform is final; a world position set earlier would
    // be carried along by the parent's changes.
    if (c.local)
      sprite->SetLocalPosition(c.start);
    else
      sprite->SetPosition(c.start);
    auto tw = c.local ? Tweens::LocalPath(sprite, c.waypoints, 1.0f, c.resolution)
                      : Tweens::Path(sprite, c.waypoints, 1.0f, c.resolution);
    tw->SetEase(c.ease);
    // The curve begins at the sprite's current position, which the waypoints leave out, so the
    // reference needs it put in front.
    std::vector<Vector3> points{c.start};
    points.insert(points.end(), c.waypoints.begin(), c.waypoints.end());
    // Only the in-sine flag is passed on; a case with an ease other than InSine or Linear would
    // need the script's input extended.
    const auto expected = ReferencePath(c.resolution, points, progress, c.ease == Engine::Ease::InSine);
    ASSERT_EQ(expected.size(), progress.size());
    for (int i = 0; i < kFrames; ++i) {
      Frame(0.125f);
      const Vector3 got = c.local ? sprite->LocalPosition() : sprite->Position();
      // The tolerance grows with the coordinates, as float rounding does: 0.0002 at the origin,
      // about 0.24 at (300, 800, -100).
      const float tol = 2e-4f * (1 + std::abs(expected[i].x) + std::abs(expected[i].y) + std::abs(expected[i].z));
      EXPECT_NEAR(got.x, expected[i].x, tol) << "frame " << i + 1;
      EXPECT_NEAR(got.y, expected[i].y, tol) << "frame " << i + 1;
      EXPECT_NEAR(got.z, expected[i].z, tol) << "frame " << i + 1;
    }
    EXPECT_TRUE(tw->IsComplete());
    if (c.local)
      EXPECT_EQ(sprite->LocalPosition(), c.waypoints.back());  // ends exactly
    else  // through the parent's inverse and back
      EXPECT_NEAR((sprite->Position() - c.waypoints.back()).Magnitude(), 0, 1e-5);
    // A path must move only its target, in world space too.
    EXPECT_EQ(parent->LocalPosition(), (Vector3{100, 50, 0}));
    Engine::DestroyImmediate(parent->GetGameObject());
  }
  EXPECT_EQ(Engine::Evaluate(Engine::Ease::InSine, 0), 0.0f);
  EXPECT_EQ(Engine::Evaluate(Engine::Ease::InSine, 1), 1.0f);
}

TEST_F(PathTweenTest, EvenSpeedMeansEqualStepsAlongTheCurve) {
  // A sharp turn: the plain parameter crowds points near the corner; the sampled length does not.
  auto* t = GameObject::Create("Sprite")->GetTransform();
  Tweens::LocalPath(t, {{100, 0, 0}, {100, 5, 0}, {0, 5, 0}}, 1.0f, 50)->SetEase(Engine::Ease::Linear);
  std::vector<Vector3> seen{t->LocalPosition()};
  for (int i = 0; i < 20; ++i) {
    Frame(0.05f);
    seen.push_back(t->LocalPosition());
  }
  // Opposite extremes, so the first step replaces both.
  float lo = 1e9f, hi = 0;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // This is the straight distance between two frames, slightly shorter than the arc where the
    // curve bends. That is why the ratio below may reach 1.25 instead of having to be 1.
    const float step = (seen[i] - seen[i - 1]).Magnitude();
    lo = std::min(lo, step);
    hi = std::max(hi, step);
  }
  EXPECT_LT(hi / lo, 1.25f) << "steps from " << lo << " to " << hi;
}

class NestedTweenTest : public Testing::EngineFixture {};

// On the timeline a plays from 0.5 to 1.5 s, b from 0 to 1 s and c from 1.5 to 2 s. The value -1
// marks a setter not called yet.
TEST_F(NestedTweenTest, ANestedDelayShiftsTheTweenInsideTheSequenceWhileJoinKeepsTheInsertionTime) {
  float a = -1, b = -1, c = -1;
  auto ta = Tweens::To([&](float v) { a = v; }, 0, 1, 1.0f);
  ta->SetEase(Engine::Ease::Linear).SetDelay(0.5f);
  auto tb = Tweens::To([&](float v) { b = v; }, 0, 1, 1.0f);
  tb->SetEase(Engine::Ease::Linear);
  auto tc = Tweens::To([&](float v) { c = v; }, 0, 1, 0.5f);
  tc->SetEase(Engine::Ease::Linear);
  auto seq = Tweens::NewSequence();
  seq->Append(ta).Join(tb);  // b starts at 0 with a's insertion, not at a's delayed start
  EXPECT_FLOAT_EQ(seq->Duration(), 1.5f);
  seq->Append(tc);  // after everything so far, the delay included
  EXPECT_FLOAT_EQ(seq->Duration(), 2.0f);

  // dt is the time since the previous row, not a point on the timeline. In the third row the time
  // is exactly 1.5 s, where c has just started and gets 0.
  struct Row {
    float dt, a, b, c;
  };
  const Row rows[] = {{0.25f, -1, 0.25f, -1}, {0.5f, 0.25f, 0.75f, -1}, {0.75f, 1, 1, 0}, {0.25f, 1, 1, 0.5f}, {0.25f, 1, 1, 1}};
  float time = 0;
  for (const Row& r : rows) {
    Frame(r.dt);
    time += r.dt;
    SCOPED_TRACE(testing::Message() << "t = " << time);
    EXPECT_FLOAT_EQ(a, r.a);
    EXPECT_FLOAT_EQ(b, r.b);
    EXPECT_FLOAT_EQ(c, r.c);
  }
  EXPECT_TRUE(seq->IsComplete());
}

// Member i ends at 0.04 * i + 0.2 + 0.03 * i + 1.0 seconds: 1.2 s for the first and 1.83 s for the
// last. The gap of 0.63 s is 63 frames of 0.01 s, checked as at least 60 to leave room for
// rounding.
TEST_F(NestedTweenTest, StaggeredJoinedSequencesEndWithTheirLastMember) {
  // Each member: a 0.2 s move, a pause of 0.03 * i, then a 1 s scale, started 0.04 * i late.
  auto outer = Tweens::NewSequence();
  std::vector<int> done_frame(10, -1);
  int frame = 0, outer_done = -1;
  for (int i = 0; i < 10; ++i) {
    auto* t = GameObject::Create("Coin")->GetTransform();
    auto inner = Tweens::NewSequence();
    inner->Append(Tweens::LocalMove(t, {1, 1, 0}, 0.2f)).AppendInterval(0.03f * i).Append(Tweens::LocalScale(t, {2, 2, 2}, 1.0f));
    inner->SetDelay(0.04f * i);
    // i is copied because the callback runs after the loop has ended; done_frame and frame are
    // taken by reference to see the frame current at that time.
    inner->OnComplete([&, i] { done_frame[i] = frame; });
    // No Append is needed first: joining to an empty sequence inserts at 0, and all members share
    // that anchor.
    outer->Join(inner);
  }
  outer->OnComplete([&] { outer_done = frame; });
  const float expected = 0.04f * 9 + 0.2f + 0.03f * 9 + 1.0f;
  EXPECT_NEAR(outer->Duration(), expected, 1e-5);
  // The frame limit keeps a sequence that never ends from hanging the test.
  while (outer->IsActive() && frame < 1000) {
    ++frame;
    Frame(0.01f);
  }
  for (int i = 0; i < 10; ++i) EXPECT_NE(done_frame[i], -1) << i;
  EXPECT_EQ(outer_done, done_frame[9]);  // the sequence ends when the last member lands
  EXPECT_GE(done_frame[9], done_frame[0] + 60);
  EXPECT_NEAR(frame * 0.01, expected, 0.011);
}

// Three tweens share 0 to 1 s. At 0.5 s one loses its linked object and one its target; both must
// report a kill and no completion, while the survivor reaches 4 and the sequence still completes
// at 1 s.
TEST_F(NestedTweenTest, ANestedTweenWhoseObjectIsGoneStopsWithoutCompletingAndTheSequenceGoesOn) {
  auto* coin = GameObject::Create("Coin");
  auto* target = GameObject::Create("Target")->GetTransform();
  auto* other = GameObject::Create("Other")->GetTransform();
  std::vector<std::string> events;
  float linked_value = -1;
  auto linked = Tweens::To([&](float v) { linked_value = v; }, 0, 1, 1.0f);
  linked->SetEase(Engine::Ease::Linear).SetLink(coin);
  linked->OnComplete([&] { events.push_back("linked complete"); }).OnKill([&] { events.push_back("linked kill"); });
  auto moved = Tweens::LocalMove(target, {10, 0, 0}, 1.0f);
  moved->OnComplete([&] { events.push_back("moved complete"); }).OnKill([&] { events.push_back("moved kill"); });
  auto survivor = Tweens::LocalMove(other, {4, 0, 0}, 1.0f);
  survivor->SetEase(Engine::Ease::Linear).OnComplete([&] { events.push_back("survivor complete"); });
  auto seq = Tweens::NewSequence();
  seq->Append(linked).Join(moved).Join(survivor);
  seq->OnComplete([&] { events.push_back("sequence complete"); });

  Frame(0.5f);
  EXPECT_FLOAT_EQ(linked_value, 0.5f);
  Engine::DestroyImmediate(coin);
  Engine::DestroyImmediate(target->GetGameObject());
  Frame(0.25f);
  EXPECT_FLOAT_EQ(linked_value, 0.5f);  // not driven any more
  EXPECT_FALSE(linked->IsActive());
  EXPECT_FALSE(moved->IsActive());
  Frame(0.25f);
  EXPECT_FLOAT_EQ(other->LocalPosition().x, 4.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"linked kill", "moved kill", "survivor complete", "sequence complete"}));

  // Killed by hand while nested: the sequence stops driving it.
  float v = -1;
  auto manual = Tweens::To([&](float x) { v = x; }, 0, 1, 1.0f);
  manual->SetEase(Engine::Ease::Linear);
  // The sequence pointer is dropped at once, yet it keeps running. After the kill at 0.25 s its
  // timeline moves on to 0.5 s, while v must stay at 0.25.
  Tweens::NewSequence()->Append(manual);
  Frame(0.25f);
  manual->Kill();
  Frame(0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
}

}  // namespace
