// UpdateManager: deferred additions and removals, identity of callbacks, Delay, failures.
#include "entity/update_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Tarsk {
namespace {

// Logs its name on each tick. Delegates made from the same Probe and method count as one callback,
// so tests can build a fresh delegate to remove an earlier one.
struct Probe {
  std::vector<std::string>* log;
  std::string name;
  void Tick(float) { log->push_back(name); }
};

TEST(UpdateManagerTest, CallsInRegistrationOrderOneEntryPerCallback) {
  UpdateManager m;
  std::vector<std::string> log;
  Probe a{&log, "a"}, b{&log, "b"};
  m.Add({&a, &Probe::Tick});
  m.Add({&b, &Probe::Tick});
  m.Add({&a, &Probe::Tick});  // same callable: still one entry, keeps its place
  m.Update(0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  m.Remove({&a, &Probe::Tick});
  m.Remove({&a, &Probe::Tick});
  log.clear();
  m.Update(0.1f);
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST(UpdateManagerTest, ChangesDuringUpdateWaitForItsEnd) {
  UpdateManager m;
  std::vector<std::string> log;
  Probe added{&log, "added"}, both{&log, "both"};
  // Declared before the lambda is assigned, because the lambda captures it by reference to remove
  // itself.
  UpdateManager::UpdateFunc self;
  int self_calls = 0;
  self = UpdateManager::UpdateFunc([&](float) {
    ++self_calls;
    m.Remove(self);  // removes itself: stays until the end of this update
    EXPECT_TRUE(m.Contains(self));
    m.Add({&added, &Probe::Tick});
    m.Add({&added, &Probe::Tick});
    m.Add({&both, &Probe::Tick});
    m.Remove({&both, &Probe::Tick});
    // The table still holds just self, since the additions above are waiting in the queue.
    EXPECT_EQ(m.Count(), 1u);
  });
  m.Add(self);
  m.Update(1);
  EXPECT_TRUE(log.empty());  // the new callbacks first run on the next update
  EXPECT_FALSE(m.Contains(self));
  EXPECT_EQ(m.Count(), 1u);  // "added" once; "both" ended up removed
  m.Update(1);
  m.Update(1);
  EXPECT_EQ(self_calls, 1);
  // "added" entered the table at the end of the first update, so it ran in the second and third,
  // once each despite being added twice.
  EXPECT_EQ(log, (std::vector<std::string>{"added", "added"}));
  EXPECT_FALSE(m.GetInUpdate());
}

TEST(UpdateManagerTest, ACallbackRemovedByAnEarlierOneIsNotCalledAgain) {
  UpdateManager m;
  std::vector<std::string> log;
  Probe victim{&log, "victim"};
  // Registered first, so it flags the victim before the walk gets there. The victim's entry is
  // skipped and then erased at the end.
  UpdateManager::UpdateFunc killer([&](float) { m.Remove({&victim, &Probe::Tick}); });
  m.Add(killer);
  m.Add({&victim, &Probe::Tick});
  m.Update(1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m.Count(), 1u);
}

TEST(UpdateManagerTest, DelayRunsOnceWhenTheTimeIsUsedUp) {
  UpdateManager m;
  int runs = 0;
  m.Delay([&] { ++runs; }, 0.5f);
  m.Update(0.2f);
  m.Update(0.2f);
  EXPECT_EQ(runs, 0);
  // 0.2 + 0.2 falls short of 0.5, and this third step passes it.
  m.Update(0.2f);
  EXPECT_EQ(runs, 1);
  m.Update(0.2f);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(m.Count(), 0u);

  m.Delay([&] { ++runs; }, 0);  // not at once: on the next update
  EXPECT_EQ(runs, 1);
  m.Update(0);
  EXPECT_EQ(runs, 2);
}

TEST(UpdateManagerTest, AThrowingCallbackEndsTheUpdateAndKeepsPendingChanges) {
  UpdateManager m;
  std::vector<std::string> log;
  Probe late{&log, "late"}, queued{&log, "queued"};
  bool fail = true;
  m.Add(UpdateManager::UpdateFunc([&](float) {
    m.Add({&queued, &Probe::Tick});
    if (fail) throw std::runtime_error("boom");
  }));
  m.Add({&late, &Probe::Tick});
  EXPECT_THROW(m.Update(1), std::runtime_error);
  EXPECT_TRUE(log.empty());
  // The exception skipped the end of Update, so the flag stays set and "queued" still waits.
  EXPECT_TRUE(m.GetInUpdate());
  EXPECT_EQ(m.PendingAdds(), 1u);
  fail = false;
  m.Update(1);
  // "queued" is now requested a second time, but both requests become one entry after the walk. It
  // is therefore in the table without having logged anything.
  EXPECT_EQ(log, (std::vector<std::string>{"late"}));
  EXPECT_FALSE(m.GetInUpdate());
  EXPECT_TRUE(m.Contains({&queued, &Probe::Tick}));

  // A throwing delayed action is not removed: it runs again.
  UpdateManager d;
  int tries = 0;
  d.Delay([&] {
    if (++tries < 2) throw std::runtime_error("again");
  }, 0.1f);
  // One step of 1 uses up the 0.1 delay, and the first try throws. The remainder stays below zero,
  // so the next update tries again at once, succeeds and drops the countdown.
  EXPECT_THROW(d.Update(1), std::runtime_error);
  d.Update(1);
  EXPECT_EQ(tries, 2);
  d.Update(1);
  EXPECT_EQ(tries, 2);
}

TEST(UpdateManagerTest, UpdateFromItsOwnCallbackIsRefused) {
  UpdateManager m;
  // The inner call throws before it changes any state, and its exception passes out through the
  // outer Update.
  m.Add(UpdateManager::UpdateFunc([&](float t) { m.Update(t); }));
  EXPECT_THROW(m.Update(1), std::logic_error);
}

}  // namespace
}  // namespace Tarsk
