/*
 * Tests timeline playback from the bare player up to the behaviour-tree tasks. Most player and
 * task tests use a recording clip kind that appends its hooks to one global journal, so the order
 * of hooks across tracks can be compared as a single string; tests that read the journal clear it
 * first. The built-in clips are checked through their effect on engine components and on entity
 * events instead. Standard output is captured where the player's own lines are checked or would
 * clutter the run.
 */
#include "common/timeline/timeline.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/timeline/timeline_clips.h"
#include "common/timeline/timeline_tasks.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/particle_system.h"
#include "entity/entity_test_support.h"
#include "testing/engine_fixture.h"

namespace Tarsk {
namespace {

// Writes "<id><hook><clip index within its track>" into the journal: S start, U update, E end.
std::string journal;

// A clip that does nothing but log. The second clip of the first track, for example, leaves "01S"
// when it starts. Its user data needs an "id", which the journal text is built from.
class RecClip : public TimelineClip {
 public:
  using TimelineClip::TimelineClip;
  void OnStart(TimelinePlayer&) override { Write('S'); }
  void OnEnd(TimelinePlayer&) override { Write('E'); }
  void OnUpdate(TimelinePlayer&, float) override { Write('U'); }

 private:
  void Write(char hook) { journal += Data().UserData.at("id") + hook; }
};

// Registers the recording kind while globals are initialised, before any test body runs. This does
// not depend on the order in which source files are initialised, because the factory's table is
// created by the first call that needs it.
struct Registered {
  Registered() {
    TimelineFactory::Register("Rec", [](const TimelineClipData& d) { return std::make_shared<RecClip>(d); });
  }
} registered_once;

TimelineClipData Clip(const std::string& type, float length, TimelineUserData ud = {}) {
  return TimelineClipData{type, length, std::move(ud)};
}

// Tracks of recording clips: one vector of lengths per track; clip j of track k has id "<k><j>".
std::shared_ptr<Timeline> RecTimeline(const std::vector<std::vector<float>>& tracks) {
  TimelineData data;
  // The list is made present even when it stays empty, so the case without tracks exercises an
  // empty list and not an absent one.
  data.ListTrackData.emplace();
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    TimelineTrackData t;
    t.Index = static_cast<std::uint8_t>(k);
    t.ListClipData.emplace();
    for (std::size_t j = 0; j < tracks[k].size(); ++j)
      t.ListClipData->push_back(Clip("Rec", tracks[k][j], {{"id", std::to_string(k) + std::to_string(j)}}));
    data.ListTrackData->push_back(std::move(t));
  }
  // The clips hold their own copies of the records, so data may go out of scope here.
  return std::make_shared<Timeline>(&data);
}

// One row of the playback table. The journal text has one bar per step, so a step in which no hook
// runs still shows up as a bar with nothing after it.
struct PlayCase {
  const char* what;
  std::vector<std::vector<float>> tracks;
  std::vector<float> steps;
  const char* journal;  // Play's hooks, then each Update's after a '|'
  const char* results;  // T or F per Update
};

TEST(TimelineTest, PlayerStepsTracksByTheTable) {
  // In the first row the clip of 1.0 sees 0.4, 0.8 and 1.2 and ends on the third step; the clip of
  // 0.5 then sees 0.4 and 0.8 and ends on the fifth, which is the first to return true. The sixth
  // runs no hooks and is still true. The second row uses 0.25 and 0.5, which floats hold exactly,
  // so its second step really compares equal values. In the fifth row the step of 5.0 ends one
  // clip and the next still starts from 0: 0.05 is too short, 0.15 ends it.
  const PlayCase cases[] = {
      {"1.0 then 0.5 in steps of 0.4", {{1.0f, 0.5f}}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f},
       "00S|00U|00U|00U00E01S|01U|01U01E|", "FFFFTT"},
      {"equal to the length does not end", {{0.5f}}, {0.25f, 0.25f, 0.25f}, "00S|00U|00U|00U00E", "FFT"},
      {"two tracks, the longer decides", {{0.5f}, {0.5f, 0.5f}}, {0.6f, 0.6f, 0.6f},
       "00S10S|00U00E10U10E11S|11U11E|", "FTT"},
      {"length 0 ends at the first positive step", {{0.0f, 0.0f}}, {0.0f, 0.1f, 0.1f}, "00S|00U|00U00E01S|01U01E",
       "FFT"},
      {"one clip ends per step, the overrun dropped", {{0.1f, 0.1f}}, {5.0f, 0.05f, 0.1f},
       "00S|00U00E01S|01U|01U01E", "FFT"},
      {"no tracks", {}, {0.1f}, "|", "T"},
  };
  for (const PlayCase& c : cases) {
    journal.clear();
    auto tl = RecTimeline(c.tracks);
    TimelinePlayer player(tl);
    player.Play();
    std::string results;
    for (float s : c.steps) {
      // The bar is written before the call, so the hooks that Update runs land behind it.
      journal += '|';
      results += player.Update(s) ? 'T' : 'F';
    }
    EXPECT_EQ(journal, c.journal) << c.what;
    EXPECT_EQ(results, c.results) << c.what;
  }
}

TEST(TimelineTest, MoreThan32TracksKeepAFlagEach) {
  std::vector<std::vector<float>> tracks(40, std::vector<float>{0.0f});
  // Position 35 lies beyond what a 32-bit set of flags could hold. The other tracks have length 0
  // and finish on the first step, so this one alone decides the result: 0.5 and 1.0 are not longer
  // than 1.0, 1.5 is.
  tracks[35] = {1.0f};
  auto tl = RecTimeline(tracks);
  TimelinePlayer player(tl);
  player.Play();
  EXPECT_FALSE(player.Update(0.5f));
  EXPECT_FALSE(player.Update(0.5f));
  EXPECT_TRUE(player.Update(0.5f));
  EXPECT_FLOAT_EQ(player.CurrentPos, 1.5f);
  // One past the track's single clip, which is how a finished track looks.
  EXPECT_EQ(player.TrackPlayers().at(35).ClipIndex, 1);
}

TEST(TimelineTest, PlayAndCancelWriteTheirLinesAndCancelEndsNothing) {
  journal.clear();
  auto tl = RecTimeline({{1.0f}});
  TimelinePlayer player(tl);
  testing::internal::CaptureStdout();
  player.Play();
  player.Update(0.5f);
  player.Cancel();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeline Start\nTimeline Cancel\n");
  // No end hook was logged, and the cursor below still stands in the first clip at 0.5: cancelling
  // leaves the playback state as it was.
  EXPECT_EQ(journal, "00S00U");
  EXPECT_EQ(player.TrackPlayers()[0].ClipIndex, 0);
  EXPECT_FLOAT_EQ(player.TrackPlayers()[0].ClipTime, 0.5f);
  // Played again: cursors and position start over.
  player.Play();
  EXPECT_FLOAT_EQ(player.CurrentPos, 0);
  EXPECT_FLOAT_EQ(player.TrackPlayers()[0].ClipTime, 0);
  testing::internal::CaptureStdout();
  // A null record gives a timeline without tracks. Play still writes its line, and even a step of
  // 0 returns true because there is no unfinished track.
  TimelinePlayer empty(std::make_shared<Timeline>(nullptr));
  empty.Play();
  EXPECT_TRUE(empty.Update(0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeline Start\n");
}

TEST(TimelineTest, UnregisteredTypeOrEmptyTrackRefusesToPlayBeforeAnyHook) {
  struct Case {
    std::vector<TimelineTrackData> tracks;
    const char* message;
  };
  // A valid track placed before the broken one. If problems were found track by track while
  // playing, its start would reach the journal, so the empty journal at the end shows that the
  // whole timeline is checked beforehand.
  TimelineTrackData good{0, std::vector<TimelineClipData>{Clip("Rec", 1, {{"id", "g"}})}};
  // The broken track is at position 1 but carries another index, so the messages prove that both
  // numbers are reported and not mixed up. An absent clip list and an empty one give the same
  // message.
  const Case cases[] = {
      {{good, TimelineTrackData{7, std::vector<TimelineClipData>{Clip("Rec", 1, {{"id", "x"}}), Clip("Nope", 1)}}},
       "timeline track 1 (index 7): clip type \"Nope\" is not registered"},
      {{good, TimelineTrackData{3, std::nullopt}}, "timeline track 1 (index 3) has no clips"},
      {{good, TimelineTrackData{4, std::vector<TimelineClipData>{}}}, "timeline track 1 (index 4) has no clips"},
  };
  for (const Case& c : cases) {
    journal.clear();
    TimelineData data{c.tracks};
    TimelinePlayer player(std::make_shared<Timeline>(&data));
    // The first round calls Play and the second Update, on the same player, so the stored error
    // must survive being thrown once.
    for (int op = 0; op < 2; ++op) {
      try {
        // The cast to void gives both branches of the conditional the same type, as Play returns
        // nothing.
        op ? (void)player.Update(1) : player.Play();
        // Reached when the call returned without throwing.
        ADD_FAILURE() << c.message;
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(journal, "");
  }
}

TEST(TimelineTest, FactoryRegisterReplacesForLaterTimelines) {
  TimelineData data{std::vector<TimelineTrackData>{{0, std::vector<TimelineClipData>{Clip("Empty", 0, {{"id", "e"}})}}}};
  Timeline before(&data);
  EXPECT_TRUE(std::dynamic_pointer_cast<TlClipEmpty>(before.ListTrack()[0].ListClip()[0]));
  TimelineFactory::Register("Empty", [](const TimelineClipData& d) { return std::make_shared<RecClip>(d); });
  Timeline after(&data);
  // Puts the built-in kind back, because the table is shared by the whole process and later tests
  // would otherwise get recording clips. The timeline built just before keeps the clips it already
  // has.
  TimelineFactory::Register("Empty", [](const TimelineClipData& d) { return std::make_shared<TlClipEmpty>(d); });
  EXPECT_TRUE(std::dynamic_pointer_cast<RecClip>(after.ListTrack()[0].ListClip()[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<TlClipEmpty>(before.ListTrack()[0].ListClip()[0]));
  EXPECT_EQ(TimelineFactory::CreateClip(Clip("Unknown", 1)), nullptr);
  for (const char* kind : {"Empty", "Animation", "Audio", "EntityEvent", "ParticleSystem"})
    EXPECT_NE(TimelineFactory::CreateClip(Clip(kind, 1)), nullptr) << kind;
}

class TimelineClipTest : public Testing::EngineFixture {};

TEST_F(TimelineClipTest, AnimationAudioAndParticleClipsDriveTheirEntries) {
  auto* go = Engine::GameObject::Create("Actor");
  auto* one = go->AddComponent<Engine::Animator>();
  auto* other = go->AddComponent<Engine::Animator>();
  auto* gone = Engine::GameObject::Create("Gone")->AddComponent<Engine::Animator>();
  auto* audio = go->AddComponent<Engine::AudioSource>();
  audio->SetClip(Engine::AudioClip::Create("hit", 10));
  auto* fx = go->AddComponent<Engine::ParticleSystem>();
  // Playing on awake is turned off and the system stopped, so that finding it playing later can be
  // put down to the clip's start.
  fx->SetPlayOnAwake(false);
  fx->Stop();
  // A null handle and one whose object is destroyed below stand between two live animators, so the
  // clip has to pass over both and still reach the last.
  std::vector<Engine::Handle<Engine::Animator>> list{one, nullptr, gone, other};
  Engine::DestroyImmediate(gone->GetGameObject());

  TimelineData data{std::vector<TimelineTrackData>{
      {0, std::vector<TimelineClipData>{Clip("Animation", 0, {{"Animator", "a"}, {"Animation", "Run"}}),
                                        Clip("Animation", 0, {{"Animators", "list"}, {"Animation", "Jump"}}),
                                        Clip("Animation", 0, {{"Animator", "missing"}, {"Animation", "Fly"}}),
                                        Clip("Animation", 0, {{"Animator", "a"}})}},
      {1, std::vector<TimelineClipData>{Clip("Audio", 1, {{"Audio", "snd"}})}},
      // The key is read as spelt; "ParticleSystem" is not a key of this clip.
      {2, std::vector<TimelineClipData>{Clip("ParticleSystem", 1, {{"PatticleSystem", "fx"}}),
                                        Clip("ParticleSystem", 0, {{"ParticleSystem", "fx"}})}},
  }};
  TimelinePlayer player(std::make_shared<Timeline>(&data));
  player.SetBlackboard("a", Engine::Handle<Engine::Animator>(one));
  player.SetBlackboard("list", list);
  player.SetBlackboard("missing", 5);  // another kind: skipped
  player.SetBlackboard("snd", Engine::Handle<Engine::AudioSource>(audio));
  player.SetBlackboard("fx", Engine::Handle<Engine::ParticleSystem>(fx));
  testing::internal::CaptureStdout();
  player.Play();
  EXPECT_TRUE(audio->IsPlaying());
  EXPECT_TRUE(fx->IsPlaying());
  // The animation clips have length 0, so one ends per step and the fourth step finishes their
  // track. The audio and particle clips of length 1 see 0.6 and 1.2 and end on the second step.
  // The second particle clip starts at that moment, finds nothing under its key and leaves the
  // system stopped.
  for (int i = 0; i < 4; ++i) player.Update(0.6f);
  testing::internal::GetCapturedStdout();
  // The first animator is named directly and is also in the list, so it gets both states; the
  // other is reached through the list alone. "Fly" appears in neither, as its entry is not an
  // animator handle.
  EXPECT_EQ(one->PlayedStates(), (std::vector<std::string>{"Run", "Jump"}));
  EXPECT_EQ(other->PlayedStates(), (std::vector<std::string>{"Jump"}));
  EXPECT_FALSE(audio->IsPlaying());
  EXPECT_TRUE(fx->IsStopped());
}

// Handles the timeline's self event: records the message, writes through the live blackboard and
// into the output.
class Responder : public EntityTesting::Recorder<ComponentLocal> {
 public:
  void HandleSelfEvent(SelfEvent& ev) override {
    auto* tl = dynamic_cast<TlSelfEvent*>(&ev);
    // Self events of other types are ignored.
    if (!tl) return;
    journal += "self:" + std::any_cast<std::string>(tl->input.at("Msg")) + ";";
    auto* bb = std::any_cast<TimelineBlackboard*>(tl->input.at("BlackBoard"));
    // Written straight to the player's map, not to the output, so that the bus listener can show
    // it sees the change.
    bb->InsertOrAssign("live", std::string("self"));
    auto* ud = std::any_cast<const TimelineUserData*>(tl->input.at("ClipData"));
    journal += "entity:" + ud->at("Entity") + ";";
    // The bus listener writes "shared" too, which shows whose value wins; "self_only" shows that
    // the merge keeps keys the later event does not set.
    tl->output.InsertOrAssign("shared", std::string("self"));
    tl->output.InsertOrAssign("self_only", 1);
  }
};

// One entity with a Responder in a scene on its own event bus. The client is declared before the
// scene, which is given its address, so the fixture lets go of the scene and the entity before the
// client is destroyed.
class TimelineEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    client.AddFactory<Responder>();
    scene = Scene::New(bus, "main", &client);
    et = scene->CreateEntity<Responder>("hero");
  }
  std::shared_ptr<EventContext> bus = std::make_shared<EventContext>();
  EntityTesting::FakeClient client;
  std::shared_ptr<Scene> scene;
  std::shared_ptr<Entity> et;
};

TEST_F(TimelineEventTest, SelfEventFirstThenBusEventOutputsMergedLaterWins) {
  int uses = 0;
  bus->ListenEvent<TlEvent>([&](TlEvent& ev) {
    journal += "bus:" + std::any_cast<std::string>(ev.input.at("Msg")) + ";";
    auto* bb = std::any_cast<TimelineBlackboard*>(ev.input.at("BlackBoard"));
    journal += "live:" + std::any_cast<std::string>(bb->at("live")) + ";";
    // The listener fills the output on its first use alone. In the second run it adds nothing, so
    // any value left over from the first would show up in the second player's blackboard.
    if (uses++ == 0) {
      ev.output.InsertOrAssign("shared", std::string("bus"));
      ev.output.InsertOrAssign("bus_only", 2);
    }
  });
  TimelineData data{std::vector<TimelineTrackData>{{0, std::vector<TimelineClipData>{
      Clip("EntityEvent", 0, {{"Entity", "who"}, {"Event", "go"}, {"SelfEvent", "hey"}})}}}};
  auto tl = std::make_shared<Timeline>(&data);
  testing::internal::CaptureStdout();
  TimelinePlayer first(tl);
  first.SetBlackboard("who", et);
  first.Play();
  EXPECT_EQ(journal, "self:hey;entity:who;bus:go;live:self;");
  auto& bb = first.Blackboard();
  // Both handlers set this key; the self event's "self" was copied first and then overwritten.
  EXPECT_EQ(std::any_cast<std::string>(bb.at("shared")), "bus");
  EXPECT_EQ(std::any_cast<int>(bb.at("self_only")), 1);
  EXPECT_EQ(std::any_cast<int>(bb.at("bus_only")), 2);
  // The pooled bus event comes back with its output cleared: nothing of the first use leaks in.
  TimelinePlayer second(tl);
  second.SetBlackboard("who", et);
  second.Play();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(uses, 2);
  EXPECT_FALSE(second.Blackboard().contains("bus_only"));
  // With a cleared output the second bus event has nothing to copy, so the self event's value
  // stands.
  EXPECT_EQ(std::any_cast<std::string>(second.Blackboard().at("shared")), "self");
}

TEST_F(TimelineEventTest, EntryThatIsNoEntityOrMissingKeysDoNothing) {
  bool heard = false;
  bus->ListenEvent<TlEvent>([&](TlEvent&) { heard = true; });
  // Each clip fails at a different lookup: the first finds an entry of the wrong type, the second
  // has no "Entity" key, and the third names an entry the blackboard lacks.
  TimelineData data{std::vector<TimelineTrackData>{{0, std::vector<TimelineClipData>{
      Clip("EntityEvent", 0, {{"Entity", "who"}, {"Event", "go"}, {"SelfEvent", "hey"}}),
      Clip("EntityEvent", 0, {{"Event", "go"}}), Clip("EntityEvent", 0, {{"Entity", "absent"}, {"Event", "go"}})}}}};
  TimelinePlayer player(std::make_shared<Timeline>(&data));
  player.SetBlackboard("who", std::string("not an entity"));
  testing::internal::CaptureStdout();
  player.Play();
  // Play starts the first clip; the first two steps start the second and third, and the last step
  // ends the track, so all three start hooks have run.
  for (int i = 0; i < 3; ++i) player.Update(0.1f);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(heard);
  EXPECT_EQ(journal, "");
  // The failed lookups must not have added entries of their own.
  EXPECT_EQ(player.Blackboard().size(), 1u);
}

using Platform::Behavior::Context;
using Platform::Behavior::Root;

TEST(TimelineTaskTest, TimelineActionCountsFromItsStartAndSucceedsAtTheEnd) {
  journal.clear();
  Context ctx;
  auto& clock = ctx.GetClock();
  clock.Update(10);  // time before the task starts must not reach the timeline
  auto action = std::make_shared<TimelineAction>(ctx, RecTimeline({{1.0f}}));
  EXPECT_EQ(action->Name(), "Timeline");
  Root root(ctx, action);
  std::string results;
  // The letters are collected in a string so that a second report would show as well as a wrong
  // one.
  root.OnStopped = [&](bool ok) { results += ok ? 'S' : 'F'; };
  testing::internal::CaptureStdout();
  root.Start();
  std::string steps;
  // The clip of 1.0 sees 0.4, 0.8 and 1.2, so the task ends in the third round and the root is
  // inactive from there on. Had the first step been counted from the clock's zero, it would have
  // been 10.4 and ended the clip at once.
  for (int i = 0; i < 4; ++i) {
    clock.Update(0.4f);
    steps += root.IsActive() ? 'A' : '-';
  }
  // Success does not go through StopHook, so no cancel line is written.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeline Start\n");
  EXPECT_EQ(journal, "00S00U00U00U00E");
  EXPECT_EQ(steps, "AA--");
  EXPECT_EQ(results, "S");
  EXPECT_EQ(clock.ObserverCount(), 0u);
  // The fourth clock update came after the observer was removed, so the stored time is still that
  // of the third.
  EXPECT_DOUBLE_EQ(action->LastElapsedTime, clock.ElapsedTime() - 0.4f);
}

TEST(TimelineTaskTest, TimelineActionStoppedFromOutsideCancelsAndFails) {
  journal.clear();
  Context ctx;
  auto action = std::make_shared<TimelineAction>(ctx, RecTimeline({{1.0f}}));
  Root root(ctx, action);
  std::string results;
  root.OnStopped = [&](bool ok) { results += ok ? 'S' : 'F'; };
  testing::internal::CaptureStdout();
  root.Start();
  ctx.GetClock().Update(0.5f);
  // Stopped from a clock observer added after the task's: the task's step already ran.
  ctx.GetClock().AddUpdateObserver([&] { root.Stop(); });
  ctx.GetClock().Update(0.2f);
  // The 5 units would easily end the clip, which stands at 0.7, but the task no longer observes
  // the clock and the journal gets no further entry.
  ctx.GetClock().Update(5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timeline Start\nTimeline Cancel\n");
  EXPECT_EQ(journal, "00S00U00U");
  EXPECT_EQ(results, "F");
  // The one left is the test's own observer, which is not removed.
  EXPECT_EQ(ctx.GetClock().ObserverCount(), 1u);
}

TEST(TimelineTaskTest, TimelineActionWithABrokenTimelineThrowsFromStartAndStaysInactive) {
  Context ctx;
  TimelineData data{std::vector<TimelineTrackData>{{0, std::vector<TimelineClipData>{Clip("Nope", 1)}}}};
  // Building the task succeeds, since the player merely records the unknown clip type; the
  // exception comes when the start hook calls Play, before an observer is added.
  auto action = std::make_shared<TimelineAction>(ctx, std::make_shared<Timeline>(&data));
  Root root(ctx, action);
  EXPECT_THROW(root.Start(), std::logic_error);
  EXPECT_FALSE(action->IsActive());
  EXPECT_EQ(ctx.GetClock().ObserverCount(), 0u);
}

TEST(TimelineTaskTest, BlackboardSetWritesTheRootsBlackboardAndSucceeds) {
  Context ctx;
  auto set = std::make_shared<BlackboardSet>(ctx, "hp", std::any(7));
  Root root(ctx, std::make_shared<Platform::Behavior::Sequence>(
                     ctx, std::vector<std::shared_ptr<Platform::Behavior::Node>>{set}));
  bool ok = false;
  // Set before Start, because the task finishes within its own start hook and no clock update
  // follows.
  root.OnStopped = [&](bool r) { ok = r; };
  root.Start();
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::any_cast<int>(*root.GetBlackboard().Get("hp")), 7);
}

}  // namespace
}  // namespace Tarsk
