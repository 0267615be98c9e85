/*
 * Animates values by turning elapsed seconds into a loop index and an eased fraction, which each
 * kind of tween maps to its target. The factories put new tweens in one running list, and
 * StepTweens advances that list every frame and drops those that ended. Start values are read at
 * the first step after the delay, not at creation. A sequence takes its tweens out of the list and
 * positions them from its own time instead, so a tween has one driver at a time.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Engine {
namespace {

std::vector<TweenPtr>& Running() {
  static std::vector<TweenPtr> list;  // creation order
  return list;
}

// The constructor checks the duration and throws before the push, so a refused tween never enters
// the running list.
template <class T, class... Args>
TweenPtr Make(Args&&... args) {
  auto t = std::make_shared<T>(std::forward<Args>(args)...);
  Running().push_back(t);
  return t;
}

void CheckDuration(float d) {
  if (!(d >= 0) || !std::isfinite(d)) throw std::invalid_argument("Tween: the duration must be a finite value of at least 0");
}

// Brings a difference into (-180, 180], the shorter way round. From 10 to 350 is 340, which
// becomes -20; fmod keeps the sign, so -190 stays -190 and then becomes 170.
float WrapAngle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

// Moves one of four properties between values fixed in Begin. Each Apply writes start plus a share
// of the delta, so changes made to that property from elsewhere are overwritten, not added to.
class Vector3Tween : public Tween {
 public:
  enum class Prop { LocalEuler, LocalScale, LocalPosition, Position };
  Vector3Tween(Transform* target, Prop prop, Vector3 end, float duration, RotateMode mode)
      : Tween(duration), target_(target), prop_(prop), end_(end), mode_(mode) {}

 protected:
  bool TargetAlive() const override { return static_cast<bool>(target_); }
  void Begin() override {
    start_ = Read();
    delta_ = end_ - start_;
    // Modes other than Fast keep the full difference: from 0 to 720 is then two turns, where Fast
    // would reduce it to 0 and not move.
    if (prop_ == Prop::LocalEuler && mode_ == RotateMode::Fast)
      delta_ = {WrapAngle(delta_.x), WrapAngle(delta_.y), WrapAngle(delta_.z)};
  }
  void Apply(float eased, int loop_index) override {
    // With start 0, delta 10, loop index 2 and eased 0.5 this writes 25, so an incremental loop
    // goes on from where the last one ended.
    Write(start_ + delta_ * (eased + static_cast<float>(loop_index)));
  }

 private:
  Vector3 Read() const {
    switch (prop_) {
      case Prop::LocalEuler: return target_->LocalEulerAngles();
      case Prop::LocalScale: return target_->LocalScale();
      case Prop::LocalPosition: return target_->LocalPosition();
      case Prop::Position: return target_->Position();
    }
    return {};
  }
  void Write(Vector3 v) {
    switch (prop_) {
      case Prop::LocalEuler: target_->SetLocalEulerAngles(v); break;
      case Prop::LocalScale: target_->SetLocalScale(v); break;
      case Prop::LocalPosition: target_->SetLocalPosition(v); break;
      case Prop::Position: target_->SetPosition(v); break;
    }
  }
  Handle<Transform> target_;
  Prop prop_;
  Vector3 end_, start_{}, delta_{};
  RotateMode mode_;
};

class FloatTween : public Tween {
 public:
  FloatTween(std::function<void(float)> setter, float from, float to, float duration)
      : Tween(duration), setter_(std::move(setter)), from_(from), to_(to) {}

 protected:
  void Apply(float eased, int loop_index) override {
    float d = to_ - from_;
    // An empty setter is allowed: the tween still runs its time and fires its callbacks.
    if (setter_) setter_(from_ + d * (eased + static_cast<float>(loop_index)));
  }

 private:
  std::function<void(float)> setter_;
  float from_, to_;
};

// Catmull-Rom through the start and the waypoints, the ends doubled as outer control points;
// even speed along `resolution` samples per segment.
class PathTween : public Tween {
 public:
  // The resolution is raised to at least 1 because the sampling divides by it.
  PathTween(Transform* target, std::vector<Vector3> waypoints, float duration, int resolution, bool local)
      : Tween(duration), target_(target), waypoints_(std::move(waypoints)), resolution_(std::max(resolution, 1)),
        local_(local) {
    // Begin fills these in the frame the path starts; their room is taken now.
    points_.reserve(waypoints_.size() + 1);
    lengths_.reserve(waypoints_.size() * static_cast<std::size_t>(resolution_) + 1);
  }

 protected:
  bool TargetAlive() const override { return static_cast<bool>(target_); }
  void Begin() override {
    points_.clear();
    points_.push_back(local_ ? target_->LocalPosition() : target_->Position());
    points_.insert(points_.end(), waypoints_.begin(), waypoints_.end());
    // Entry s * resolution_ + k is the distance along the curve to sample k of segment s, with 0
    // for the start. Apply relies on this layout to turn an index back into a segment.
    lengths_.assign(1, 0.0);
    if (points_.size() < 2) return;
    const std::size_t segments = points_.size() - 1;
    lengths_.reserve(segments * static_cast<std::size_t>(resolution_) + 1);
    Point prev = At(0, 0);
    for (std::size_t s = 0; s < segments; ++s)
      for (int k = 1; k <= resolution_; ++k) {
        const Point p = At(s, double(k) / resolution_);
        const double dx = p.x - prev.x, dy = p.y - prev.y, dz = p.z - prev.z;
        // Adds the straight distance between neighbouring samples, so the table approximates the
        // arc length more closely as the resolution rises.
        lengths_.push_back(lengths_.back() + std::sqrt(dx * dx + dy * dy + dz * dz));
        prev = p;
      }
  }
  void Apply(float eased, int loop_index) override {
    (void)loop_index;
    if (points_.size() < 2) return;
    const std::size_t segments = points_.size() - 1;
    const double total = lengths_.back();
    // The clamp holds eases that overshoot, such as InBack and OutBack, at the ends of the path.
    // The loop index is not used, so an incremental loop runs the same path again.
    const double at = std::clamp(double(eased), 0.0, 1.0) * total;
    // These defaults name the end of the last segment and stay in force at the full length or when
    // the path has no length.
    std::size_t seg = segments - 1;
    double u = 1;
    if (total > 0 && at < total) {
      // The sample interval [j, j + 1] holding `at`.
      const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), at);
      const auto j = static_cast<std::size_t>(it - lengths_.begin()) - 1;
      const double len = lengths_[j + 1] - lengths_[j];
      const double frac = len > 0 ? (at - lengths_[j]) / len : 0;
      // With resolution 10, j = 23 and frac 0.5 this gives segment 2 and u = (3 + 0.5) / 10 =
      // 0.35.
      seg = j / static_cast<std::size_t>(resolution_);
      u = (double(j % static_cast<std::size_t>(resolution_)) + frac) / resolution_;
    }
    const Point p = At(seg, u);
    const Vector3 v{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    if (local_)
      target_->SetLocalPosition(v);
    else
      target_->SetPosition(v);
  }

 private:
  struct Point {
    double x, y, z;
  };
  // The curve on segment s (points s -> s + 1) at u in [0, 1]; the ends are the points exactly.
  Point At(std::size_t s, double u) const {
    // Clamping the index is what doubles the end points: on segment 0 both a and b are the first
    // point.
    auto P = [&](std::ptrdiff_t i) {
      i = std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(points_.size()) - 1);
      const Vector3 v = points_[static_cast<std::size_t>(i)];
      return Point{v.x, v.y, v.z};
    };
    const auto i = static_cast<std::ptrdiff_t>(s);
    const Point a = P(i - 1), b = P(i), c = P(i + 1), d = P(i + 2);
    if (u <= 0) return b;
    if (u >= 1) return c;
    const double t = u, t2 = t * t, t3 = t2 * t;
    auto cr = [&](double p0, double p1, double p2, double p3) {
      return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
    };
    return {cr(a.x, b.x, c.x, d.x), cr(a.y, b.y, c.y, d.y), cr(a.z, b.z, c.z, d.z)};
  }
  Handle<Transform> target_;
  std::vector<Vector3> waypoints_, points_;
  std::vector<double> lengths_;  // along the samples, from the start
  int resolution_;
  bool local_;
};

// Loop index is only non-zero for Incremental loops.
int IncrementFor(LoopType type, int index) { return type == LoopType::Incremental ? index : 0; }

}  // namespace

// Expects t in [0, 1] and starts at 0 and ends at 1, up to rounding. The Back eases leave that
// range on the way: InBack at 0.5 is 0.25 * (1.35079 - 1.70158), about -0.088.
float Evaluate(Ease ease, float t) {
  constexpr float kBack = 1.70158f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1;
      return u * u * u + 1;
    }
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : (t - 1) * (2 * t - 2) * (2 * t - 2) + 1;
    case Ease::InBack: return t * t * ((kBack + 1) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1;
      return u * u * ((kBack + 1) * u + kBack) + 1;
    }
    case Ease::InSine: return 1 - std::cos(t * 1.57079632679489661923f);
  }
  return t;
}

Tween::Tween(float duration) : duration_(duration) { CheckDuration(duration); }

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  // Any negative count is stored as -1, which the other methods test for as endless; 0 becomes a
  // single run.
  loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
  loop_type_ = type;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  CheckDuration(seconds);
  delay_ = seconds;
  // Once the tween has begun, a new delay no longer holds it back.
  if (!begun_) delay_left_ = seconds;
  return *this;
}
Tween& Tween::SetUpdate(bool unscaled_time) {
  unscaled_ = unscaled_time;
  return *this;
}
Tween& Tween::SetLink(GameObject* obj) {
  link_ = obj;
  // Kept beside link_ so that Step can tell a link whose object is gone from a tween that was
  // never linked. Linking null therefore ends the tween at its next step.
  linked_ = true;
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  on_update_ = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  on_complete_ = std::move(fn);
  return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
  on_kill_ = std::move(fn);
  return *this;
}

// Leaves the delay out. The infinite result for endless tweens also works as an upper bound that
// Goto's clamp never reaches.
float Tween::Duration(bool include_loops) const {
  if (!include_loops) return duration_;
  if (loops_ == -1) return std::numeric_limits<float>::infinity();
  return duration_ * static_cast<float>(loops_);
}

// Splits elapsed time into loop and fraction: 5 seconds at duration 2 is loop 2, fraction 0.5.
void Tween::ApplyAt(double elapsed) {
  int index = 0;
  double local = elapsed;
  if (duration_ <= 0) {
    // Without a duration there is nothing to divide by, so the tween goes straight to the end of
    // its last loop.
    index = loops_ == -1 ? 0 : loops_ - 1;
    local = 1;
  } else {
    index = static_cast<int>(std::floor(elapsed / duration_));
    local = (elapsed - index * static_cast<double>(duration_)) / duration_;
    // At the exact end the division names a loop too many: 3 loops of 2 seconds at 6 give index 3,
    // fraction 0, which would jump back to a start. It becomes index 2, fraction 1.
    if (loops_ != -1 && index >= loops_) {
      index = loops_ - 1;
      local = 1;
    }
  }
  float t = static_cast<float>(local);
  // Mirrored before easing, so odd loops retrace the same curve. Two yoyo loops finish at t = 0,
  // back at the start value.
  if (loop_type_ == LoopType::Yoyo && (index % 2) == 1) t = 1 - t;
  Apply(Evaluate(ease_, t), IncrementFor(loop_type_, index));
}

void Tween::Finish() {
  // Both flags change before the callbacks run, so a Kill from inside one returns at once.
  completed_ = true;
  active_ = false;
  // Keeps the object alive if a callback drops the last other reference to it.
  auto self = shared_from_this();
  if (on_complete_) detail::Guarded(on_complete_);
  if (on_kill_) detail::Guarded(on_kill_);
}

// With complete set, jumps to the final value and finishes. An endless tween has no final value
// and a lost target cannot take one, so both are just stopped, and only on_kill_ runs.
void Tween::Kill(bool complete) {
  if (!active_) return;
  auto self = shared_from_this();
  if (complete && loops_ != -1 && TargetAlive()) {
    // A tween killed before its first step has not read its start value yet, and ApplyAt needs it.
    if (!begun_) {
      begun_ = true;
      Begin();
    }
    elapsed_ = Duration(true);
    ApplyAt(elapsed_);
    Finish();
    return;
  }
  active_ = false;
  if (on_kill_) detail::Guarded(on_kill_);
}

void Tween::Complete() {
  // An endless tween is left running here, whereas Kill(true) would stop it.
  if (active_ && loops_ != -1) Kill(true);
}

// Sets an absolute time for a nested tween, ignoring its pause and delay. It does not clear
// active_, so the tween can be taken back and played again when its sequence loops.
void Tween::Goto(double elapsed) {
  if (!begun_) {
    begun_ = true;
    Begin();
  }
  const double total = Duration(true);
  // Times outside the tween are held to its ends, so a begun tween shows its start value when the
  // sequence is before its place.
  elapsed = std::clamp(elapsed, 0.0, total);
  elapsed_ = elapsed;
  ApplyAt(elapsed);
  if (on_update_) detail::Guarded(on_update_);
  if (elapsed >= total && !completed_) {
    completed_ = true;
    if (on_complete_) detail::Guarded(on_complete_);
  } else if (elapsed < total) {
    completed_ = false;  // a restarted loop of the sequence plays it again
  }
}

// ---- Sequence ----

Sequence::Sequence() : Tween(0) { SetEase(Ease::Linear); }

void Sequence::Grow(double end) {
  // Rounded up, so the sequence never ends before a nested tween has reached its end.
  float d = static_cast<float>(end);
  if (double(d) < end) d = std::nextafter(d, std::numeric_limits<float>::infinity());
  if (d > duration_) duration_ = d;
}

void Sequence::Place(double start, const TweenPtr& tween) {
  if (!tween) throw std::invalid_argument("Sequence: no tween");
  if (tween.get() == this) throw std::invalid_argument("Sequence: a sequence cannot hold itself");
  // All checks come before the list is changed, so a refused tween goes on running by itself.
  if (tween->begun_ || !tween->active_) throw std::invalid_argument("Sequence: the tween has already run");
  if (tween->loops_ == -1) throw std::invalid_argument("Sequence: an endless tween cannot be nested");
  auto& running = Running();
  auto it = std::find(running.begin(), running.end(), tween);
  if (it == running.end()) throw std::invalid_argument("Sequence: the tween is nested elsewhere");
  // From here on only this sequence drives the tween. Its absence from the list is also how a
  // second attempt to nest it is detected.
  running.erase(it);
  items_.push_back({start, tween, tween->delay_, nullptr});
  last_start_ = start;
  // A tween placed at 1 with delay 0.5 and 2 loops of 2 seconds ends at 1 + 0.5 + 4 = 5.5.
  Grow(start + tween->delay_ + tween->Duration(true));
}

Sequence& Sequence::Append(const TweenPtr& tween) {
  Place(duration_, tween);
  return *this;
}

Sequence& Sequence::Join(const TweenPtr& tween) {
  Place(last_start_, tween);
  return *this;
}

Sequence& Sequence::Insert(float at_seconds, const TweenPtr& tween) {
  CheckDuration(at_seconds);
  Place(at_seconds, tween);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  CheckDuration(seconds);
  // A Join after an interval starts where the interval begins, alongside the pause rather than
  // after it.
  last_start_ = duration_;
  duration_ += seconds;
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  CheckDuration(seconds);
  for (auto& item : items_) item.start += seconds;
  // Shifted together with the items, so a following Join still lines up with the last one placed.
  last_start_ += seconds;
  duration_ += seconds;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  // Leaves last_start_ alone, so a Join after a callback still aligns with the tween or interval
  // before it.
  items_.push_back({duration_, nullptr, 0, std::move(fn)});
  return *this;
}

void Sequence::Apply(float eased, int loop_index) {
  (void)loop_index;
  const double time = double(eased) * duration_;
  if (time < prev_time_)
    for (auto& item : items_) item.fired = false;  // a new loop
  prev_time_ = time;
  for (auto& item : items_) {
    if (item.tween) {
      Tween& t = *item.tween;
      if (!t.active_) continue;  // killed by hand, or its object went
      // The nested delay is added here because Goto does not wait for it.
      const double at = item.start + item.delay;
      // A finished tween that stays past its end is left alone: its target may serve others now.
      if (t.completed_ && time - at >= t.Duration(true)) continue;
      // Left unbegun until its time comes, so it reads its start value after earlier items have
      // moved the target.
      if (time < at && !t.begun_) continue;
      if (t.Orphaned()) {
        t.Kill(false);
        continue;
      }
      t.Goto(time - at);
    } else if (!item.fired && time >= item.start) {
      item.fired = true;
      if (item.callback) detail::Guarded(item.callback);
    }
  }
}

void Tween::Pause() { paused_ = true; }
void Tween::Play() { paused_ = false; }

void Tween::Step(float scaled_dt, float unscaled_dt) {
  if (!active_ || paused_) return;
  // Checked on each step before the target is touched. Ending this way runs on_kill_ but not
  // on_complete_.
  if ((linked_ && !link_) || !TargetAlive()) {
    Kill(false);
    return;
  }
  double dt = unscaled_ ? unscaled_dt : scaled_dt;
  if (delay_left_ > 0) {
    delay_left_ -= dt;
    if (delay_left_ > 0) return;
    // Time beyond the delay is not lost: with 0.05 left and a step of 0.08, the tween begins with
    // 0.03.
    dt = -delay_left_;
    delay_left_ = 0;
  }
  if (!begun_) {
    begun_ = true;
    Begin();
  }
  elapsed_ += dt;
  bool done = loops_ != -1 && elapsed_ >= Duration(true);
  if (done) elapsed_ = Duration(true);
  ApplyAt(elapsed_);
  if (on_update_) detail::Guarded(on_update_);
  // on_update_ may have killed the tween already; without the second test of active_, on_kill_
  // would run twice.
  if (done && active_) Finish();
}

TweenPtr Tweens::LocalRotate(Transform* target, Vector3 end_angles, float duration, RotateMode mode) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<Vector3Tween>(target, Vector3Tween::Prop::LocalEuler, end_angles, duration, mode);
}
TweenPtr Tweens::LocalScale(Transform* target, Vector3 end, float duration) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<Vector3Tween>(target, Vector3Tween::Prop::LocalScale, end, duration, RotateMode::Fast);
}
TweenPtr Tweens::LocalMove(Transform* target, Vector3 end, float duration) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<Vector3Tween>(target, Vector3Tween::Prop::LocalPosition, end, duration, RotateMode::Fast);
}
TweenPtr Tweens::Move(Transform* target, Vector3 end_world, float duration) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<Vector3Tween>(target, Vector3Tween::Prop::Position, end_world, duration, RotateMode::Fast);
}
TweenPtr Tweens::Path(Transform* target, std::vector<Vector3> waypoints, float duration, int resolution) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<PathTween>(target, std::move(waypoints), duration, resolution, false);
}
TweenPtr Tweens::LocalPath(Transform* target, std::vector<Vector3> waypoints, float duration, int resolution) {
  if (!target) throw MissingReferenceError("Transform");
  return Make<PathTween>(target, std::move(waypoints), duration, resolution, true);
}

std::shared_ptr<Sequence> Tweens::NewSequence() {
  auto s = std::make_shared<Sequence>();
  // Listed like any other tween, which is also what lets a sequence be nested, since Place
  // searches this list.
  Running().push_back(s);
  return s;
}

TweenPtr Tweens::To(std::function<void(float)> setter, float from, float to, float duration) {
  return Make<FloatTween>(std::move(setter), from, to, duration);
}

std::size_t Tweens::KillAll(bool complete) {
  // Works on a copy because callbacks may add tweens and so reallocate the list. Tweens they add
  // are not killed by this call.
  auto snapshot = Running();
  std::size_t n = 0;
  for (auto& t : snapshot)
    if (t->IsActive()) {
      t->Kill(complete);
      ++n;
    }
  std::erase_if(Running(), [](auto& t) { return !t->IsActive(); });
  return n;
}

std::size_t Tweens::ActiveCount() {
  std::size_t n = 0;
  // Nested tweens are not in the list, so a sequence counts as one; paused tweens are still active
  // and count.
  for (auto& t : Running()) n += t->IsActive() ? 1 : 0;
  return n;
}

namespace detail {

void StepTweens(float scaled_dt, float unscaled_dt) {
  // Tweens made by callbacks start next frame. The frame loop does not nest, so one buffer serves
  // every frame without allocating; clearing it drops the references and keeps the capacity.
  static std::vector<TweenPtr> snapshot;
  snapshot.assign(Running().begin(), Running().end());
  // A tween killed by an earlier one in the same frame is still in the buffer, but Step returns at
  // once for it.
  for (auto& t : snapshot) t->Step(scaled_dt, unscaled_dt);
  snapshot.clear();
  std::erase_if(Running(), [](auto& t) { return !t->IsActive(); });
}

void ResetTweens() {
  // Drops everything without running callbacks. Clearing active_ makes these tweens inert for code
  // that still holds a pointer to one.
  auto dropped = std::move(Running());
  // A moved-from vector is only guaranteed to be valid, not empty.
  Running().clear();
  for (auto& t : dropped) t->active_ = false;
}

}  // namespace detail
}  // namespace Engine
