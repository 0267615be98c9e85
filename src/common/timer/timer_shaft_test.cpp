#include "common/timer/timer_shaft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"

namespace {

using Tarsk::QvTimer;
using Tarsk::TimerShaft;
using Node = TimerShaft::Node;

// Where a node sits on the wheel: {level, spoke}, or {0, -1} when on none.
std::pair<int, int> Locate(const TimerShaft& shaft, const Node* node) {
  for (int level = 1; level <= 5; ++level) {
    const auto& wheel = shaft.Wheel(level);
    for (int s = 0; s < wheel.SpokeCount; ++s) {
      const auto& spoke = wheel.ListTimerSpoke(s);
      for (const Node* n = spoke.FirstNode(); n != spoke.Head(); n = n->next)
        if (n == node) return {level, s};
    }
  }
  return {0, -1};
}

// Places a plain entry that appends its tag to a log when it runs.
Node* Place(TimerShaft& shaft, std::uint64_t expires, std::vector<std::string>& log, std::string tag) {
  Node* node = shaft.GenNode();
  node->Obj.mExpires = expires;
  node->Obj.OnTime = [&log, tag] { log.push_back(tag); };
  shaft._addTimerNode(*node);
  return node;
}

TEST(TimerShaftTest, WorkedExampleOfAPeriodicTimer) {
  TimerShaft shaft;
  shaft.ProcessTimer(999);
  ASSERT_EQ(shaft.TimeJeffies(), 1000u);
  std::vector<float> calls;
  QvTimer timer = TimerShaft::RegisterTimer(500, [&](float dt) { calls.push_back(dt); });

  shaft.ProcessTimer(1016);
  EXPECT_EQ(shaft.TimeJeffies(), 1017u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FLOAT_EQ(calls[0], 0.017f);

  for (std::uint64_t frame = 1032; frame < 1528; frame += 16) shaft.ProcessTimer(frame);
  EXPECT_EQ(calls.size(), 1u);  // re-armed for 1517: not reached before the frame of 1528
  shaft.ProcessTimer(1528);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], static_cast<float>(512.0) / 1000.0f);
  shaft.ProcessTimer(2028);
  EXPECT_EQ(calls.size(), 2u);
  shaft.ProcessTimer(2029);  // re-armed for 2029
  EXPECT_EQ(calls.size(), 3u);
}

TEST(TimerShaftTest, AdvanceBoundaries) {
  TimerShaft shaft;
  std::vector<std::string> log;
  Place(shaft, 0, log, "now");
  shaft.ProcessTimer(0);  // a fresh wheel processes tick 0
  EXPECT_EQ(shaft.TimeJeffies(), 1u);
  EXPECT_EQ(log, std::vector<std::string>{"now"});

  shaft.ProcessTimer(40);
  Place(shaft, shaft.TimeJeffies(), log, "due-now");
  Place(shaft, 3, log, "past");
  shaft.ProcessTimer(30);  // below TimeJeffies: nothing is processed or run
  EXPECT_EQ(shaft.TimeJeffies(), 41u);
  EXPECT_EQ(log.size(), 1u);
  shaft.ProcessTimer(41);
  EXPECT_EQ(log, (std::vector<std::string>{"now", "due-now", "past"}));
}

TEST(TimerShaftTest, ZeroSpanFiresOncePerAdvancingCall) {
  TimerShaft shaft;
  int calls = 0;
  QvTimer timer(shaft, 0, [&](float) { ++calls; });
  shaft.ProcessTimer(5);
  shaft.ProcessTimer(5);  // advances nothing
  shaft.ProcessTimer(6);
  shaft.ProcessTimer(100);
  EXPECT_EQ(calls, 3);
}

TEST(TimerShaftTest, PlacementByDistance) {
  TimerShaft shaft;
  shaft.ProcessTimer(1233);
  const std::uint64_t now = shaft.TimeJeffies();
  std::vector<std::string> log;
  struct Case {
    std::uint64_t ahead;
    int level;
    int spoke;
  };
  const Case cases[] = {
      {255, 1, static_cast<int>((now + 255) & 255)},
      {256, 2, static_cast<int>(((now + 256) >> 8) & 63)},
      {1ULL << 14, 3, static_cast<int>(((now + (1ULL << 14)) >> 14) & 63)},
      {1ULL << 20, 4, static_cast<int>(((now + (1ULL << 20)) >> 20) & 63)},
      {1ULL << 26, 5, static_cast<int>(((now + (1ULL << 26)) >> 26) & 63)},
      // beyond what the wheels cover: the spoke of now + 2^32 - 1
      {1ULL << 40, 5, static_cast<int>(((now + 0xFFFFFFFFULL) >> 26) & 63)},
  };
  for (const Case& c : cases) {
    Node* node = Place(shaft, now + c.ahead, log, "x");
    EXPECT_EQ(Locate(shaft, node), std::make_pair(c.level, c.spoke)) << c.ahead;
    EXPECT_EQ(node->Obj.mExpires, now + c.ahead);  // keeps its real expiry
  }
  Node* past = Place(shaft, now - 7, log, "past");
  EXPECT_EQ(Locate(shaft, past), std::make_pair(1, static_cast<int>(now & 255)));
}

TEST(TimerShaftTest, EntriesRunAtTheirExpiryThroughCascades) {
  TimerShaft shaft;
  std::vector<std::string> log;
  std::map<std::string, std::uint64_t> ran_at;
  const std::uint64_t dues[] = {300, 20000, 1500000, (1ULL << 26) + 77};
  for (std::uint64_t due : dues) {
    Node* node = shaft.GenNode();
    node->Obj.mExpires = due;
    node->Obj.OnTime = [&shaft, &ran_at, due] { ran_at[std::to_string(due)] = shaft.TimeJeffies() - 1; };
    shaft._addTimerNode(*node);
  }
  // advance one tick per call around each expiry, in big steps elsewhere
  for (std::uint64_t due : dues) {
    shaft.ProcessTimer(due - 1);
    EXPECT_EQ(ran_at.count(std::to_string(due)), 0u) << due;
    shaft.ProcessTimer(due);
    EXPECT_EQ(ran_at[std::to_string(due)], due) << due;
  }
}

TEST(TimerShaftTest, OrderWithinATick) {
  TimerShaft shaft;
  std::vector<std::string> log;
  // reaches tick 300's first-wheel spoke by a cascade at tick 256
  Place(shaft, 300, log, "cascaded");
  shaft.ProcessTimer(100);
  Place(shaft, 300, log, "direct1");  // 200 ahead at tick 101: first wheel directly
  Place(shaft, 300, log, "direct2");
  shaft.ProcessTimer(299);
  EXPECT_TRUE(log.empty());
  shaft.ProcessTimer(400);
  EXPECT_EQ(log, (std::vector<std::string>{"direct1", "direct2", "cascaded"}));

  // across ticks: tick order, whatever the registration order
  log.clear();
  Place(shaft, 420, log, "b");
  Place(shaft, 410, log, "a");
  shaft.ProcessTimer(500);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST(TimerShaftTest, ClosedTimersAreNotCalledAgainAndReleaseTheirNode) {
  TimerShaft shaft;
  int never = 0, once = 0;
  QvTimer closed_early(shaft, 10, [&](float) { ++never; });
  closed_early.Close();
  QvTimer self_closing;
  self_closing = QvTimer(shaft, 10, [&](float) {
    ++once;
    self_closing.Close();  // destroys nothing that runs
  });
  for (std::uint64_t t = 0; t < 200; t += 16) shaft.ProcessTimer(t);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(once, 1);
  EXPECT_THROW(QvTimer().Close(), std::logic_error);
}

TEST(TimerShaftTest, CallbackMayReuseItsOwnNode) {
  // A plain entry whose callable (too big to sit inline) takes its own node back from the pool
  // and overwrites it while running.
  TimerShaft shaft;
  std::vector<std::string> log;
  const std::string payload(64, 'p');
  Node* node = shaft.GenNode();
  node->Obj.mExpires = 0;
  bool same_node = false;
  node->Obj.OnTime = [&shaft, &log, &same_node, node, payload] {
    Node* again = shaft.GenNode();
    same_node = again == node;
    again->Obj.mExpires = shaft.TimeJeffies();
    again->Obj.OnTime = [&log] { log.push_back("second"); };
    shaft._addTimerNode(*again);
    log.push_back(payload.substr(0, 1) + "first");
  };
  shaft._addTimerNode(*node);
  shaft.ProcessTimer(0);
  shaft.ProcessTimer(1);
  EXPECT_TRUE(same_node);
  EXPECT_EQ(log, (std::vector<std::string>{"pfirst", "second"}));
}

TEST(TimerShaftTest, PooledNodesAreReusedOldestFirst) {
  TimerShaft shaft;
  std::vector<std::string> log;
  Node* a = Place(shaft, 0, log, "a");
  Node* b = Place(shaft, 0, log, "b");
  shaft.ProcessTimer(0);
  EXPECT_EQ(shaft.GenNode(), a);
  EXPECT_EQ(shaft.GenNode(), b);
  Node* fresh = shaft.GenNode();
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
}

TEST(TimerShaftTest, ExceptionLeavesTheRestForTheNextCall) {
  TimerShaft shaft;
  std::vector<std::string> log;
  int periodic = 0;
  QvTimer thrower(shaft, 100, [&](float) {
    ++periodic;
    throw std::runtime_error("boom");
  });
  Place(shaft, 0, log, "waiting");
  EXPECT_THROW(shaft.ProcessTimer(0), std::runtime_error);
  EXPECT_TRUE(log.empty());
  Place(shaft, 2, log, "new");
  shaft.ProcessTimer(2);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "new"}));
  // the throwing timer was re-armed before its callback ran
  EXPECT_THROW(shaft.ProcessTimer(200), std::runtime_error);
  EXPECT_EQ(periodic, 2);
}

TEST(TimerShaftTest, HugeSpansDoNotFireEveryTick) {
  for (std::uint64_t span : std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max(), 1ULL << 63,
                                                       (1ULL << 63) + 5, 1ULL << 40}) {
    TimerShaft shaft;
    shaft.ProcessTimer(5000);
    int calls = 0;
    QvTimer timer(shaft, span, [&](float) { ++calls; });
    for (std::uint64_t t = 5016; t < 20000; t += 16) shaft.ProcessTimer(t);
    EXPECT_EQ(calls, 1) << span;
  }
}

TEST(TimerShaftTest, RegistrationIsCheckedUpFront) {
  { TimerShaft gone; }
  EXPECT_THROW(TimerShaft::RegisterTimer(10, [](float) {}), std::logic_error);
  TimerShaft shaft;
  EXPECT_THROW(TimerShaft::RegisterTimer(10, nullptr), std::invalid_argument);
  EXPECT_THROW(QvTimer(shaft, 10, QvTimer::ActionCallback{}), std::invalid_argument);
  EXPECT_NO_THROW(TimerShaft::RegisterTimer(10, [](float) {}));
  EXPECT_THROW(shaft.Wheel(0), std::out_of_range);
  EXPECT_THROW(shaft.Wheel(1).ListTimerSpoke(256), std::out_of_range);
  EXPECT_THROW(shaft.Wheel(2).ListTimerSpoke(-1), std::out_of_range);
}

TEST(TimerShaftTest, DisposeDropsPendingEntriesAndLogs) {
  Engine::LogCapture capture;
  auto shaft = std::make_unique<TimerShaft>();
  int calls = 0;
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  TimerShaft::RegisterTimer(50, [&calls, owned](float) { ++calls; });
  TimerShaft::RegisterTimer(5000000, [&calls, owned](float) { ++calls; });
  owned.reset();
  shaft->Dispose();
  EXPECT_TRUE(capture.Contains("TimerShaft.Dispose()"));
  EXPECT_TRUE(watch.expired());  // the dropped timers let go of their callbacks
  shaft->ProcessTimer(10000);
  EXPECT_EQ(calls, 0);
  // still accepts and runs new timers
  TimerShaft::RegisterTimer(5, [&calls](float) { ++calls; });
  shaft->ProcessTimer(10001);
  EXPECT_EQ(calls, 1);
}

TEST(TimerShaftTest, CallbackMayDisposeTheShaft) {
  TimerShaft shaft;
  auto owned = std::make_shared<int>(3);
  std::weak_ptr<int> watch = owned;
  int calls = 0;
  TimerShaft::RegisterTimer(10, [&shaft, &calls, owned](float) {
    ++calls;
    shaft.Dispose();  // drops this timer's re-armed entry while its callback runs
    EXPECT_EQ(*owned, 3);
  });
  owned.reset();
  shaft.ProcessTimer(0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(watch.expired());
  shaft.ProcessTimer(100);
  EXPECT_EQ(calls, 1);
}

TEST(TimerShaftTest, DestructionReleasesArmedTimers) {
  auto owned = std::make_shared<int>(1);
  std::weak_ptr<int> watch = owned;
  QvTimer handle;
  {
    TimerShaft shaft;
    handle = TimerShaft::RegisterTimer(50, [owned](float) {});
    owned.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_FALSE(watch.expired());  // our handle still holds the timer
  handle.Close();
  EXPECT_TRUE(watch.expired());
}

// Randomised: every fire of the wheel against a plain reference queue, call by call.
TEST(TimerShaftTest, RandomFireTicksMatchAReferenceQueue) {
  std::mt19937_64 rng(20240611);
  TimerShaft shaft;
  struct Ref {
    std::uint64_t span;
    std::uint64_t due;
    std::uint64_t last;
    bool closed = false;
    QvTimer timer;
  };
  std::vector<Ref> refs;
  struct Fire {
    std::size_t id;
    float dt;
  };
  std::vector<Fire> fired;

  auto span_of = [&]() -> std::uint64_t {
    switch (rng() % 4) {
      case 0: return rng() % 64;
      case 1: return rng() % 2000;
      case 2: return rng() % 40000;
      default: return rng() % (1ULL << 21);
    }
  };
  auto add = [&] {
    const std::size_t id = refs.size();
    const std::uint64_t span = span_of();
    refs.push_back({span, shaft.TimeJeffies(), shaft.TimeJeffies(), false, {}});
    refs[id].timer = QvTimer(shaft, span, [&fired, id](float dt) { fired.push_back({id, dt}); });
  };
  for (int i = 0; i < 300; ++i) add();

  std::uint64_t jeffies = 0;
  for (int frame = 0; frame < 20000; ++frame) {
    jeffies += (rng() % 50 == 0) ? rng() % 5000 : 1 + rng() % 40;
    // expected fires of this call, in tick order
    std::vector<std::pair<std::uint64_t, std::size_t>> expected;
    for (std::size_t id = 0; id < refs.size(); ++id)
      if (!refs[id].closed && refs[id].due <= jeffies) expected.push_back({refs[id].due, id});
    std::sort(expected.begin(), expected.end());

    fired.clear();
    shaft.ProcessTimer(jeffies);
    const std::uint64_t now = jeffies + 1;
    ASSERT_EQ(shaft.TimeJeffies(), now);
    ASSERT_EQ(fired.size(), expected.size()) << "frame " << frame;
    std::uint64_t prev_due = 0;
    for (std::size_t k = 0; k < fired.size(); ++k) {
      Ref& r = refs[fired[k].id];
      ASSERT_LE(r.due, jeffies) << "frame " << frame;
      ASSERT_GE(r.due, prev_due) << "out of tick order at frame " << frame;
      prev_due = r.due;
      ASSERT_EQ(fired[k].dt, static_cast<float>(static_cast<double>(now - r.last)) / 1000.0f);
      r.last = now;
      r.due = now + r.span;
    }
    // same set of timers
    std::vector<std::size_t> got, want;
    for (auto& f : fired) got.push_back(f.id);
    for (auto& e : expected) want.push_back(e.second);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << "frame " << frame;

    if (rng() % 10 == 0) add();
    if (rng() % 20 == 0) {
      Ref& r = refs[rng() % refs.size()];
      r.timer.Close();
      r.closed = true;
    }
  }
}

TEST(TimerShaftTest, CallbackMayAdvanceTheWheelThatRunsIt) {
  // A span of 0 falls due again at once: the inner advance runs the same callable, nested.
  TimerShaft shaft;
  std::vector<int> depths;
  int depth = 0;
  QvTimer timer(shaft, 0, [&](float) {
    depths.push_back(++depth);
    if (depth == 1) shaft.ProcessTimer(shaft.TimeJeffies());
    --depth;
  });
  EXPECT_NO_THROW(shaft.ProcessTimer(0));
  EXPECT_EQ(depths, (std::vector<int>{1, 2}));
  EXPECT_NO_THROW(shaft.ProcessTimer(10));
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 1, 2}));
  timer.Close();
}

TEST(TimerShaftTest, CatchingUpOverTheWholeTickRange) {
  // From a fresh wheel to the last tick in one call: every entry runs once, in tick order (an
  // expiry more than 2^63 ahead reads as past and runs at the first tick).
  TimerShaft shaft;
  std::vector<std::string> log;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (auto [due, tag] : std::vector<std::pair<std::uint64_t, std::string>>{
           {max - 3, "last"}, {1ULL << 40, "b"}, {(1ULL << 62) + 7, "c"}, {1ULL << 40, "b2"}, {300, "a"}})
    Place(shaft, due, log, tag);
  shaft.ProcessTimer(max);
  EXPECT_EQ(log, (std::vector<std::string>{"last", "a", "b", "b2", "c"}));
  EXPECT_EQ(shaft.TimeJeffies(), 0u);  // wrapped past the last tick

  TimerShaft empty;
  empty.ProcessTimer(max);
  EXPECT_EQ(empty.TimeJeffies(), 0u);

  // The same far entries reached over several long calls.
  TimerShaft stepped;
  log.clear();
  Place(stepped, 1ULL << 40, log, "b");
  Place(stepped, (1ULL << 62) + 7, log, "c");
  stepped.ProcessTimer((1ULL << 40) - 1);
  EXPECT_TRUE(log.empty());
  stepped.ProcessTimer(1ULL << 40);
  stepped.ProcessTimer(1ULL << 61);
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  stepped.ProcessTimer((1ULL << 62) + 7);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(stepped.TimeJeffies(), (1ULL << 62) + 8);
}

// The advance exactly as stated: one iteration per tick, cascading at every wrap of the first
// wheel's index. Slow for long gaps, so the comparison below keeps them moderate.
class ReferenceWheel {
 public:
  void Add(std::uint64_t e, int tag) { Place({e, tag}); }
  std::vector<int> Process(std::uint64_t jeffies) {
    while (now_ <= jeffies) {
      const std::uint64_t i = now_ & 255;
      if (i == 0 && Cascade(0) == 0 && Cascade(1) == 0 && Cascade(2) == 0) Cascade(3);
      ++now_;
      w1_count_ -= w1_[i].size();
      due_.splice(due_.end(), w1_[i]);
      // Ticks of one lap without entries: nothing happens until the next wrap.
      if ((now_ & 255) != 0 && w1_count_ == 0) now_ = std::min(jeffies + 1, (now_ | 255) + 1);
    }
    std::vector<int> out;
    for (const Entry& e : due_) out.push_back(e.tag);
    due_.clear();
    return out;
  }
  std::uint64_t Now() const { return now_; }

 private:
  struct Entry {
    std::uint64_t e;
    int tag;
  };
  void Place(Entry entry) {
    const std::uint64_t d = entry.e - now_;
    if (d < 256) return AddFirst(entry.e & 255, entry);
    for (int k = 0; k < 3; ++k)
      if ((d >> (8 + 6 * (k + 1))) == 0) return up_[k][(entry.e >> (8 + 6 * k)) & 63].push_back(entry);
    if (static_cast<std::int64_t>(d) < 0) return AddFirst(now_ & 255, entry);
    const std::uint64_t slot = d > 0xFFFFFFFFULL ? now_ + 0xFFFFFFFFULL : entry.e;
    up_[3][(slot >> 26) & 63].push_back(entry);
  }
  void AddFirst(std::uint64_t i, Entry entry) {
    w1_[i].push_back(entry);
    ++w1_count_;
  }
  int Cascade(int k) {
    const int s = static_cast<int>((now_ >> (8 + 6 * k)) & 63);
    std::list<Entry> moving;
    moving.swap(up_[k][static_cast<std::size_t>(s)]);
    for (const Entry& e : moving) Place(e);
    return s;
  }
  std::uint64_t now_ = 0;
  std::size_t w1_count_ = 0;
  std::array<std::list<Entry>, 256> w1_;
  std::array<std::array<std::list<Entry>, 64>, 4> up_;
  std::list<Entry> due_;
};

TEST(TimerShaftTest, LongGapsKeepTheFireOrderOfTheTickByTickAdvance) {
  // Entries share expiries (so the order inside a tick shows), some lie beyond the wheels' reach
  // and are placed again at each cascade; gaps between calls span many laps of every level.
  std::mt19937_64 rng(77);
  TimerShaft shaft;
  ReferenceWheel ref;
  std::vector<std::string> log;
  std::vector<std::uint64_t> expiries;
  for (int i = 0; i < 40; ++i) expiries.push_back(rng() % (1ULL << 33));
  int next_tag = 0;
  std::uint64_t jeffies = 0;
  for (int call = 0; call < 300; ++call) {
    for (int k = 0; k < 3; ++k) {
      std::uint64_t e = expiries[rng() % expiries.size()];
      if (rng() % 4 == 0) e = shaft.TimeJeffies() + rng() % 512;
      Place(shaft, e, log, std::to_string(next_tag));
      ref.Add(e, next_tag++);
    }
    jeffies += rng() % 3 == 0 ? rng() % (1ULL << 27) : rng() % 2000;
    log.clear();
    shaft.ProcessTimer(jeffies);
    std::vector<std::string> want;
    for (int tag : ref.Process(jeffies)) want.push_back(std::to_string(tag));
    ASSERT_EQ(log, want) << "call " << call;
    ASSERT_EQ(shaft.TimeJeffies(), ref.Now());
  }
}

}  // namespace
