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

QvTimeWheel::SpokeList& QvTimeWheel::ListTimerSpoke(std::int32_t index) {
  return const_cast<SpokeList&>(std::as_const(*this).ListTimerSpoke(index));
}

void QvTimeWheel::Destroy() {
  for (std::int32_t i = 0; i < SpokeCount; ++i) mSpokes[static_cast<std::size_t>(i)].Destroy();
}

// ---------------------------------------------------------------------------------------------
// QvTimer

class QvTimer::Impl {
 public:
  Impl(TimerShaft& shaft, std::uint64_t span, ActionCallback cb)
      : mTimerShaft(&shaft), TmSpan(span), LastTimeJeffies(shaft.TimeJeffies()), ActionCb(std::move(cb)) {}

  void Arm(std::uint64_t expires);
  void _onTimer();
  void Close() {
    Closed = true;
    ActionCb = nullptr;  // safe while it runs: _onTimer calls a moved-out copy
  }
  // The pending entry was dropped without running.
  void Release() { auto self = std::move(mSelf); }

  std::shared_ptr<Impl> mSelf;  // held while an entry of this timer is pending

 private:
  TimerShaft* mTimerShaft;
  std::uint64_t TmSpan;
  std::uint64_t LastTimeJeffies;
  bool Closed = false;
  ActionCallback ActionCb;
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
  // The entry that called us is consumed; keep this timer alive until we return, whatever the
  // callback does (close, dispose the shaft).
  std::shared_ptr<Impl> keep = std::move(mSelf);
  if (Closed) return;
  const std::uint64_t last = LastTimeJeffies;
  const std::uint64_t now = mTimerShaft->TimeJeffies();
  LastTimeJeffies = now;
  // A span too large would wrap or read as "in the past" and fire every tick.
  Arm(now + std::min(TmSpan, kMaxSpan));
  mSelf = keep;

  // Call a moved-out copy: Close() from inside the callback must not destroy the running callable.
  ActionCallback cb = std::move(ActionCb);
  ActionCb = nullptr;
  struct Restore {
    Impl* self;
    ActionCallback* cb;
    ~Restore() {
      if (!self->Closed) self->ActionCb = std::move(*cb);
    }
  } restore{this, &cb};
  cb(static_cast<float>(static_cast<double>(now - last)) / 1000.0f);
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
  List* spoke;
  if (d < MAX_WHEEL_SIZE) {
    spoke = &Wheel1.ListTimerSpoke(static_cast<std::int32_t>(e & MAX_WHEEL_MASK));
  } else if ((d >> (MAX_WHEEL + 1 * MIN_WHEEL)) == 0) {
    spoke = &Wheel2.ListTimerSpoke(static_cast<std::int32_t>((e >> (MAX_WHEEL + 0 * MIN_WHEEL)) & MIN_WHEEL_MASK));
  } else if ((d >> (MAX_WHEEL + 2 * MIN_WHEEL)) == 0) {
    spoke = &Wheel3.ListTimerSpoke(static_cast<std::int32_t>((e >> (MAX_WHEEL + 1 * MIN_WHEEL)) & MIN_WHEEL_MASK));
  } else if ((d >> (MAX_WHEEL + 3 * MIN_WHEEL)) == 0) {
    spoke = &Wheel4.ListTimerSpoke(static_cast<std::int32_t>((e >> (MAX_WHEEL + 2 * MIN_WHEEL)) & MIN_WHEEL_MASK));
  } else if (static_cast<std::int64_t>(d) < 0) {
    // Already past: the spoke processed next.
    spoke = &Wheel1.ListTimerSpoke(static_cast<std::int32_t>(mTimeJeffies & MAX_WHEEL_MASK));
  } else {
    constexpr std::uint64_t kReach = 0xFFFFFFFFULL;  // what the five wheels cover
    const std::uint64_t slot_expiry = d > kReach ? mTimeJeffies + kReach : e;
    spoke = &Wheel5.ListTimerSpoke(
        static_cast<std::int32_t>((slot_expiry >> (MAX_WHEEL + 3 * MIN_WHEEL)) & MIN_WHEEL_MASK));
  }
  spoke->AddTailNode(timer_node);
}

std::int32_t TimerShaft::_cascadeTimer(QvTimeWheel& timer_wheel, std::int32_t wheel_index) {
  const auto s = static_cast<std::int32_t>(
      (mTimeJeffies >> (MAX_WHEEL + static_cast<std::uint64_t>(wheel_index) * MIN_WHEEL)) & MIN_WHEEL_MASK);
  // Detach the spoke first so that re-placement can never revisit it.
  mCascade.AddTailList(timer_wheel.ListTimerSpoke(s));
  while (!mCascade.Empty()) {
    Node* node = mCascade.FirstNode();
    List::DelNode(*node);
    _addTimerNode(*node);
  }
  return s;
}

void TimerShaft::ProcessTimer(std::uint64_t jeffies) {
  while (mTimeJeffies <= jeffies) {
    const auto i = static_cast<std::int32_t>(mTimeJeffies & MAX_WHEEL_MASK);
    if (i == 0 && _cascadeTimer(Wheel2, 0) == 0 && _cascadeTimer(Wheel3, 1) == 0 &&
        _cascadeTimer(Wheel4, 2) == 0) {
      _cascadeTimer(Wheel5, 3);
    }
    ++mTimeJeffies;
    List& spoke = Wheel1.ListTimerSpoke(i);
    if (!spoke.Empty()) mExcuteList.AddTailList(spoke);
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
      List& spoke = wheel->ListTimerSpoke(s);
      for (Node* n = spoke.FirstNode(); n != spoke.Head(); n = n->next) DropEntry(*n);
    }
    wheel->Destroy();
  }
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
