#pragma once
// The client's millisecond timer: a five-level hierarchical timer wheel over an unsigned 64-bit
// tick (`TimeJeffies`), advanced by `ProcessTimer` from the client tick on the main thread, and
// `QvTimer`, a periodic timer whose callback receives the seconds since its previous call.
//
// All callbacks of one `ProcessTimer` call run after the whole advance, in tick order and, within a
// tick, in the order the entries reached that tick's spoke. Nodes are recycled through a FIFO pool,
// so once every timer is armed a frame allocates nothing. Main thread only; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/timer/qv_double_link_list.h"

namespace Tarsk {

// What a wheel node carries: the tick at which it falls due and what runs then.
struct QvTimeEvent {
  std::uint64_t mExpires = 0;
  std::function<void()> OnTime;
};

// One level of the wheel: one list per spoke.
class QvTimeWheel {
 public:
  using SpokeList = QvDoubleLinkList<QvTimeEvent>;

  explicit QvTimeWheel(std::int32_t spoke_count);

  // Throws std::out_of_range outside [0, SpokeCount).
  const SpokeList& ListTimerSpoke(std::int32_t index) const;

  // Unlinks every node of every spoke, in index order.
  void Destroy();

  const std::int32_t SpokeCount;
  std::int32_t LastSpokeIndex = -1;

 private:
  friend class TimerShaft;
  // Unchecked: the shaft masks every index to the wheel's size.
  SpokeList& Spoke(std::uint64_t index) { return mSpokes[index]; }

  std::unique_ptr<SpokeList[]> mSpokes;
};

class TimerShaft;

// A periodic timer armed on a `TimerShaft`. A handle: copies refer to the same timer, and the wheel
// keeps an armed timer alive even when no handle is left (close it to stop it).
class QvTimer {
 public:
  using ActionCallback = std::function<void(float)>;

  // An empty handle; `Close` on it throws std::logic_error.
  QvTimer() = default;
  // Arms the timer; its first call comes with the next `ProcessTimer` that processes a tick.
  // Throws std::invalid_argument when cb is empty.
  QvTimer(TimerShaft& timer_shaft, std::uint64_t tm_span, ActionCallback cb);

  // Stops the timer for good: its pending entry still falls due once, without effect.
  void Close();

  explicit operator bool() const { return mImpl != nullptr; }
  bool operator==(const QvTimer& other) const { return mImpl == other.mImpl; }

  class Impl;

 private:
  std::shared_ptr<Impl> mImpl;
};

class TimerShaft {
 public:
  using Node = QvDoubleLinkNode<QvTimeEvent>;
  using List = QvDoubleLinkList<QvTimeEvent>;

  static constexpr std::uint64_t MIN_WHEEL = 6;
  static constexpr std::uint64_t MAX_WHEEL = 8;
  static constexpr std::uint64_t MIN_WHEEL_SIZE = 1ULL << MIN_WHEEL;
  static constexpr std::uint64_t MAX_WHEEL_SIZE = 1ULL << MAX_WHEEL;
  static constexpr std::uint64_t MIN_WHEEL_MASK = MIN_WHEEL_SIZE - 1;
  static constexpr std::uint64_t MAX_WHEEL_MASK = MAX_WHEEL_SIZE - 1;

  // The newest `TimerShaft` becomes the one `RegisterTimer` uses.
  TimerShaft();
  // Frees every node; timers still armed here are released without being called.
  ~TimerShaft();
  TimerShaft(const TimerShaft&) = delete;
  TimerShaft& operator=(const TimerShaft&) = delete;

  // A periodic timer on the most recently constructed shaft. Throws std::logic_error when no
  // shaft exists, std::invalid_argument when cb is empty.
  static QvTimer RegisterTimer(std::uint64_t tm_span, QvTimer::ActionCallback cb);

  // The next tick to be processed.
  std::uint64_t TimeJeffies() const { return mTimeJeffies; }

  // The oldest pooled node (still holding its old values), else a new one owned by this shaft.
  Node* GenNode();
  // Places a node whose Obj.mExpires and Obj.OnTime are set on the wheel.
  void _addTimerNode(Node& timer_node);
  // Processes every tick up to and including jeffies, then runs what fell due.
  void ProcessTimer(std::uint64_t jeffies);
  // Drops every entry on the wheels (they never run) and logs "TimerShaft.Dispose()".
  void Dispose();

  // Read access to the levels (1 to 5) and to the due list, for inspection.
  const QvTimeWheel& Wheel(int level) const;
  const List& ExcuteList() const { return mExcuteList; }

 private:
  static constexpr std::uint64_t kNever = ~0ULL;

  std::int32_t _cascadeTimer(QvTimeWheel& timer_wheel, std::int32_t wheel_index);
  QvTimeWheel& Upper(std::uint64_t k);  // Wheel2 .. Wheel5 for k = 0 .. 3
  bool FirstWheelEmpty() const;
  // Whether a cascade at tick t (a lap start) has nodes to move.
  bool CascadeBusyAt(std::uint64_t t) const;
  // The first tick after TimeJeffies at which upper level k cascades a spoke that may hold nodes.
  std::uint64_t NextCascade(std::uint64_t k) const;
  // With the first wheel empty at a lap start: moves the tick to the next lap start with work, or
  // past jeffies (then false).
  bool SkipIdle(std::uint64_t jeffies);
  // When the only entries are beyond reach in the last wheel's spoke cascaded now, repeats the
  // cascades that would only put them back one spoke lower: 1 when done (the tick moved), -1 when
  // that reached past jeffies, 0 when there is nothing of the kind.
  int RotateFarEntries(std::uint64_t jeffies);
  void DropEntry(Node& node);
  void CollectDue(std::uint64_t first, std::uint64_t last);

  std::uint64_t mTimeJeffies = 0;
  List mPool;  // FIFO: take from the front, give back at the tail
  std::vector<std::unique_ptr<Node>> mNodes;  // every node this shaft made
  List mExcuteList;
  List mCascade;  // scratch list for the spoke being cascaded
  // One bit per spoke that may hold nodes (a set bit may be stale, a clear one never is), so that
  // empty ticks and laps cost nothing.
  std::uint64_t mOccupied[MAX_WHEEL_SIZE / 64] = {};
  std::uint64_t mUpperOccupied[4] = {};
  QvTimeWheel Wheel1{static_cast<std::int32_t>(MAX_WHEEL_SIZE)};
  QvTimeWheel Wheel2{static_cast<std::int32_t>(MIN_WHEEL_SIZE)};
  QvTimeWheel Wheel3{static_cast<std::int32_t>(MIN_WHEEL_SIZE)};
  QvTimeWheel Wheel4{static_cast<std::int32_t>(MIN_WHEEL_SIZE)};
  QvTimeWheel Wheel5{static_cast<std::int32_t>(MIN_WHEEL_SIZE)};
};

}  // namespace Tarsk
