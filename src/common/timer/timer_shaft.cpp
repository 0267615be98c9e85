#include "common/timer/timer_shaft.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/log.h"

namespace Tarsk {

namespace {

TimerShaft* gInstance = nullptr;

// Longest span whose expiry still reads as "ahead" of the current tick.
constexpr std::uint64_t kMaxSpan = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}  // namespace

// ---------------------------------------------------------------------------------------------
// QvTimeWheel

QvTimeWheel::QvTimeWheel(std::int32_t spoke_count)
    : SpokeCount(spoke_count), mSpokes(std::make_unique<SpokeList[]>(static_cast<std::size_t>(spoke_count))) {}

const QvTimeWheel::SpokeList& QvTimeWheel::ListTimerSpoke(std::int32_t index) const {
  if (index < 0 || index >= SpokeCount)
    throw std::out_of_range("QvTimeWheel.ListTimerSpoke: index " + std::to_string(index) + " out of range");
  return mSpokes[static_cast<std::size_t>(index)];
}

void QvTimeWheel::Destroy() {
  for (std::int32_t i = 0; i < SpokeCount; ++i) mSpokes[static_cast<std::size_t>(i)].Destroy();
}

// ---------------------------------------------------------------------------------------------
// QvTimer

class QvTimer::Impl {
 public:
  Impl(TimerShaft& shaft, std::uint64_t span, ActionCallback cb)
      : mTimerShaft(&shaft),
        TmSpan(span),
        LastTimeJeffies(shaft.TimeJeffies()),
        ActionCb(std::make_shared<ActionCallback>(std::move(cb))) {}

  void Arm(std::uint64_t expires);
  void _onTimer();
  void Close() {
    Closed = true;
    ActionCb.reset();  // a call under way keeps its own reference
  }
  // The pending entry was dropped without running.
  void Release() {
    if (mRunning > 0) {
      mReleaseLater = true;
      return;
    }
    auto self = std::move(mSelf);
  }

  std::shared_ptr<Impl> mSelf;  // held while an entry of this timer is pending

 private:
  TimerShaft* mTimerShaft;
  std::uint64_t TmSpan;
  std::uint64_t LastTimeJeffies;
  bool Closed = false;
  // Shared with the calls under way, so that Close or a nested fire (the callback advancing the
  // wheel) never destroys or empties the callable that runs.
  std::shared_ptr<ActionCallback> ActionCb;
  int mRunning = 0;
  bool mReleaseLater = false;
};

namespace {

// The fire operation stored in a node: trivially copyable, so std::function keeps it inline and
// re-arming never allocates.
struct QvTimerFire {
  QvTimer::Impl* timer;
  void operator()() const { timer->_onTimer(); }
};

}  // namespace

void QvTimer::Impl::Arm(std::uint64_t expires) {
  TimerShaft::Node* node = mTimerShaft->GenNode();
  node->Obj.mExpires = expires;
  node->Obj.OnTime = QvTimerFire{this};
  mTimerShaft->_addTimerNode(*node);
}

void QvTimer::Impl::_onTimer() {
  if (Closed) {
    // The last entry is consumed; this may be the last reference (kept until an outer call returns).
    if (mRunning > 0) {
      mReleaseLater = true;
      return;
    }
    auto self = std::move(mSelf);
    return;
  }
  const std::uint64_t last = LastTimeJeffies;
  const std::uint64_t now = mTimerShaft->TimeJeffies();
  LastTimeJeffies = now;
  // A span too large would wrap or read as "in the past" and fire every tick.
  Arm(now + std::min(TmSpan, kMaxSpan));

  // A release of the re-armed entry while the callback runs (the shaft disposed) waits until the
  // outermost call returns.
  struct Running {
    Impl* self;
    std::shared_ptr<ActionCallback> cb;
    explicit Running(Impl* impl) : self(impl), cb(impl->ActionCb) { ++self->mRunning; }
    ~Running() {
      if (--self->mRunning == 0 && self->mReleaseLater) {
        self->mReleaseLater = false;
        auto keep = std::move(self->mSelf);
      }
    }
  } running(this);
  (*running.cb)(static_cast<float>(static_cast<double>(now - last)) / 1000.0f);
}

QvTimer::QvTimer(TimerShaft& timer_shaft, std::uint64_t tm_span, ActionCallback cb) {
  if (!cb) throw std::invalid_argument("QvTimer: the callback is empty");
  mImpl = std::make_shared<Impl>(timer_shaft, tm_span, std::move(cb));
  mImpl->mSelf = mImpl;
  mImpl->Arm(timer_shaft.TimeJeffies());
}

void QvTimer::Close() {
  if (!mImpl) throw std::logic_error("QvTimer.Close: empty timer handle");
  mImpl->Close();
}

// ---------------------------------------------------------------------------------------------
// TimerShaft

TimerShaft::TimerShaft() { gInstance = this; }

TimerShaft::~TimerShaft() {
  if (gInstance == this) gInstance = nullptr;
  // Timers still pending here will never run: let them go.
  for (auto& node : mNodes) DropEntry(*node);
}

QvTimer TimerShaft::RegisterTimer(std::uint64_t tm_span, QvTimer::ActionCallback cb) {
  if (gInstance == nullptr)
    throw std::logic_error("TimerShaft.RegisterTimer: no TimerShaft has been constructed");
  return QvTimer(*gInstance, tm_span, std::move(cb));
}

TimerShaft::Node* TimerShaft::GenNode() {
  if (!mPool.Empty()) {
    Node* node = mPool.FirstNode();
    List::DelNode(*node);
    return node;
  }
  mNodes.push_back(std::make_unique<Node>());
  return mNodes.back().get();
}

void TimerShaft::_addTimerNode(Node& timer_node) {
  const std::uint64_t e = timer_node.Obj.mExpires;
  const std::uint64_t d = e - mTimeJeffies;
  if (d < MAX_WHEEL_SIZE || static_cast<std::int64_t>(d) < 0) {
    // Due within the first wheel, or already past: then the spoke processed next.
    const std::uint64_t i = (d < MAX_WHEEL_SIZE ? e : mTimeJeffies) & MAX_WHEEL_MASK;
    Wheel1.Spoke(i).AddTailNode(timer_node);
    mOccupied[i >> 6] |= 1ULL << (i & 63);
    return;
  }
  std::uint64_t k = 0;
  while (k < 3 && (d >> (MAX_WHEEL + (k + 1) * MIN_WHEEL)) != 0) ++k;
  std::uint64_t slot_expiry = e;
  constexpr std::uint64_t kReach = 0xFFFFFFFFULL;  // what the five wheels cover
  // Placed by the clamped expiry, so each cascade places it again by its real one.
  if (k == 3 && d > kReach) slot_expiry = mTimeJeffies + kReach;
  const std::uint64_t spoke = (slot_expiry >> (MAX_WHEEL + k * MIN_WHEEL)) & MIN_WHEEL_MASK;
  Upper(k).Spoke(spoke).AddTailNode(timer_node);
  mUpperOccupied[k] |= 1ULL << spoke;
}

QvTimeWheel& TimerShaft::Upper(std::uint64_t k) {
  QvTimeWheel* wheels[] = {&Wheel2, &Wheel3, &Wheel4, &Wheel5};
  return *wheels[k];
}

bool TimerShaft::FirstWheelEmpty() const {
  for (std::uint64_t word : mOccupied)
    if (word != 0) return false;
  return true;
}

bool TimerShaft::CascadeBusyAt(std::uint64_t t) const {
  for (std::uint64_t k = 0; k < 4; ++k) {
    const std::uint64_t shift = MAX_WHEEL + k * MIN_WHEEL;
    if ((t & ((1ULL << shift) - 1)) != 0) return false;  // this level and those above do not cascade at t
    if ((mUpperOccupied[k] >> ((t >> shift) & MIN_WHEEL_MASK)) & 1) return true;
  }
  return false;
}

std::uint64_t TimerShaft::NextCascade(std::uint64_t k) const {
  const std::uint64_t bits = mUpperOccupied[k];
  const std::uint64_t shift = MAX_WHEEL + k * MIN_WHEEL;
  if (bits == 0) return kNever;
  // Level k cascades at multiples of 2^shift, at spoke (t >> shift) & 63.
  const std::uint64_t q = (mTimeJeffies >> shift) + 1;
  const std::uint64_t above = bits & (~0ULL << (q & MIN_WHEEL_MASK));
  const std::uint64_t next_q = above != 0 ? (q & ~MIN_WHEEL_MASK) | static_cast<std::uint64_t>(__builtin_ctzll(above))
                                          : ((q | MIN_WHEEL_MASK) + 1) | static_cast<std::uint64_t>(__builtin_ctzll(bits));
  if (next_q > (kNever >> shift)) return kNever;
  return next_q << shift;
}

bool TimerShaft::SkipIdle(std::uint64_t jeffies) {
  for (;;) {
    if (CascadeBusyAt(mTimeJeffies)) {
      const int rotated = RotateFarEntries(jeffies);
      if (rotated < 0) return false;
      if (rotated == 0) return true;
      continue;
    }
    std::uint64_t next = kNever;
    for (std::uint64_t k = 0; k < 4; ++k) next = std::min(next, NextCascade(k));
    if (next == kNever || next > jeffies) {  // cascades fall on lap starts, never on kNever
      mTimeJeffies = jeffies + 1;
      return false;
    }
    mTimeJeffies = next;
  }
}

int TimerShaft::RotateFarEntries(std::uint64_t jeffies) {
  constexpr std::uint64_t kShift = MAX_WHEEL + 3 * MIN_WHEEL;
  constexpr std::uint64_t kReachEnd = 1ULL << 32;
  // One rotation: the cascade at t puts the spoke back one spoke lower, cascaded again 63 spokes later.
  constexpr std::uint64_t kStep = MIN_WHEEL_MASK << kShift;
  const std::uint64_t t = mTimeJeffies;
  const std::uint64_t s = (t >> kShift) & MIN_WHEEL_MASK;
  if ((t & ((1ULL << kShift) - 1)) != 0 || mUpperOccupied[0] != 0 || mUpperOccupied[1] != 0 ||
      mUpperOccupied[2] != 0 || mUpperOccupied[3] != (1ULL << s))
    return 0;
  List& spoke = Wheel5.Spoke(s);
  if (spoke.Empty()) return 0;
  std::uint64_t nearest = kNever;
  for (const Node* n = spoke.FirstNode(); n != spoke.Head(); n = n->next) {
    const std::uint64_t d = n->Obj.mExpires - t;
    if (d < kReachEnd || static_cast<std::int64_t>(d) < 0) return 0;
    nearest = std::min(nearest, d);
  }
  // Cascades at t + j * kStep only rotate the spoke while every entry stays out of reach then.
  const std::uint64_t rotations = (nearest - kReachEnd) / kStep + 1;
  const std::uint64_t until_jeffies = (jeffies - t) / kStep + 1;
  const std::uint64_t k = std::min(rotations, until_jeffies);
  const std::uint64_t target = (s - k) & MIN_WHEEL_MASK;
  if (target != s) {
    Wheel5.Spoke(target).AddTailList(spoke);
    mUpperOccupied[3] = 1ULL << target;
  }
  if (k == until_jeffies) {
    mTimeJeffies = jeffies + 1;
    return -1;
  }
  mTimeJeffies = t + k * kStep;
  return 1;
}

std::int32_t TimerShaft::_cascadeTimer(QvTimeWheel& timer_wheel, std::int32_t wheel_index) {
  const std::uint64_t s =
      (mTimeJeffies >> (MAX_WHEEL + static_cast<std::uint64_t>(wheel_index) * MIN_WHEEL)) & MIN_WHEEL_MASK;
  // Detach the spoke first so that re-placement can never revisit it.
  mCascade.AddTailList(timer_wheel.Spoke(s));
  mUpperOccupied[wheel_index] &= ~(1ULL << s);
  while (!mCascade.Empty()) {
    Node* node = mCascade.FirstNode();
    List::DelNode(*node);
    _addTimerNode(*node);
  }
  return static_cast<std::int32_t>(s);
}

// Moves the first-wheel spokes of ticks first..last (one lap at most, no cascade between them) to
// the due list, in tick order.
void TimerShaft::CollectDue(std::uint64_t first, std::uint64_t last) {
  const std::uint64_t lo = first & MAX_WHEEL_MASK;
  const std::uint64_t hi = last & MAX_WHEEL_MASK;
  for (std::uint64_t w = lo >> 6; w <= hi >> 6; ++w) {
    std::uint64_t bits = mOccupied[w];
    if (w == lo >> 6) bits &= ~0ULL << (lo & 63);
    if (w == hi >> 6 && (hi & 63) != 63) bits &= (1ULL << ((hi & 63) + 1)) - 1;
    mOccupied[w] &= ~bits;
    while (bits != 0) {
      const std::uint64_t i = (w << 6) | static_cast<std::uint64_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      List& spoke = Wheel1.Spoke(i);
      if (!spoke.Empty()) mExcuteList.AddTailList(spoke);
    }
  }
}

void TimerShaft::ProcessTimer(std::uint64_t jeffies) {
  // Tick by tick this is: at a tick whose low 8 bits are 0 cascade the upper wheels, step the tick,
  // move that tick's first-wheel spoke to the due list. Cascades only happen at a lap's start, so
  // the ticks up to the lap's end are collected together; laps in which nothing would move are
  // skipped, a few steps per level, so a long gap costs no more than a short one.
  while (mTimeJeffies <= jeffies) {
    if ((mTimeJeffies & MAX_WHEEL_MASK) == 0) {
      if (FirstWheelEmpty() && !SkipIdle(jeffies)) break;
      if (_cascadeTimer(Wheel2, 0) == 0 && _cascadeTimer(Wheel3, 1) == 0 && _cascadeTimer(Wheel4, 2) == 0)
        _cascadeTimer(Wheel5, 3);
    }
    const std::uint64_t last = std::min(jeffies, mTimeJeffies | MAX_WHEEL_MASK);
    CollectDue(mTimeJeffies, last);
    mTimeJeffies = last + 1;
    if (mTimeJeffies == 0) break;  // the tick wrapped: nothing lies beyond
  }
  // Taking the front each time stays correct when a callback advances the wheel itself.
  while (!mExcuteList.Empty()) {
    Node* node = mExcuteList.FirstNode();
    List::DelNode(*node);
    // Move the callable out: the pooled node may be taken again and overwritten while it runs.
    std::function<void()> on_time = std::move(node->Obj.OnTime);
    node->Obj.OnTime = nullptr;
    mPool.AddTailNode(*node);
    if (on_time) on_time();
  }
}

void TimerShaft::DropEntry(Node& node) {
  if (auto* fire = node.Obj.OnTime.target<QvTimerFire>()) fire->timer->Release();
  node.Obj.OnTime = nullptr;
}

void TimerShaft::Dispose() {
  for (QvTimeWheel* wheel : {&Wheel5, &Wheel4, &Wheel3, &Wheel2, &Wheel1}) {
    for (std::int32_t s = 0; s < wheel->SpokeCount; ++s) {
      List& spoke = wheel->Spoke(static_cast<std::uint64_t>(s));
      for (Node* n = spoke.FirstNode(); n != spoke.Head(); n = n->next) DropEntry(*n);
    }
    wheel->Destroy();
  }
  for (std::uint64_t& bits : mUpperOccupied) bits = 0;
  for (std::uint64_t& bits : mOccupied) bits = 0;
  Engine::Debug::Log("TimerShaft.Dispose()");
}

const QvTimeWheel& TimerShaft::Wheel(int level) const {
  switch (level) {
    case 1: return Wheel1;
    case 2: return Wheel2;
    case 3: return Wheel3;
    case 4: return Wheel4;
    case 5: return Wheel5;
    default: throw std::out_of_range("TimerShaft.Wheel: level " + std::to_string(level) + " out of range");
  }
}

}  // namespace Tarsk
