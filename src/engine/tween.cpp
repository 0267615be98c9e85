#include "engine/tween.h"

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

template <class T, class... Args>
TweenPtr Make(Args&&... args) {
  auto t = std::make_shared<T>(std::forward<Args>(args)...);
  Running().push_back(t);
  return t;
}

void CheckDuration(float d) {
  if (!(d >= 0) || !std::isfinite(d)) throw std::invalid_argument("Tween: the duration must be a finite value of at least 0");
}

float WrapAngle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a <= -180.0f) a += 360.0f;
  return a;
}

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
    if (prop_ == Prop::LocalEuler && mode_ == RotateMode::Fast)
      delta_ = {WrapAngle(delta_.x), WrapAngle(delta_.y), WrapAngle(delta_.z)};
  }
  void Apply(float eased, int loop_index) override {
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
    if (setter_) setter_(from_ + d * (eased + static_cast<float>(loop_index)));
  }

 private:
  std::function<void(float)> setter_;
  float from_, to_;
};

// Loop index is only non-zero for Incremental loops.
int IncrementFor(LoopType type, int index) { return type == LoopType::Incremental ? index : 0; }

}  // namespace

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
  }
  return t;
}

Tween::Tween(float duration) : duration_(duration) { CheckDuration(duration); }

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
  loop_type_ = type;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  CheckDuration(seconds);
  delay_ = seconds;
  if (!begun_) delay_left_ = seconds;
  return *this;
}
Tween& Tween::SetUpdate(bool unscaled_time) {
  unscaled_ = unscaled_time;
  return *this;
}
Tween& Tween::SetLink(GameObject* obj) {
  link_ = obj;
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

float Tween::Duration(bool include_loops) const {
  if (!include_loops) return duration_;
  if (loops_ == -1) return std::numeric_limits<float>::infinity();
  return duration_ * static_cast<float>(loops_);
}

void Tween::ApplyAt(double elapsed) {
  int index = 0;
  double local = elapsed;
  if (duration_ <= 0) {
    index = loops_ == -1 ? 0 : loops_ - 1;
    local = 1;
  } else {
    index = static_cast<int>(std::floor(elapsed / duration_));
    local = (elapsed - index * static_cast<double>(duration_)) / duration_;
    if (loops_ != -1 && index >= loops_) {
      index = loops_ - 1;
      local = 1;
    }
  }
  float t = static_cast<float>(local);
  if (loop_type_ == LoopType::Yoyo && (index % 2) == 1) t = 1 - t;
  Apply(Evaluate(ease_, t), IncrementFor(loop_type_, index));
}

void Tween::Finish() {
  completed_ = true;
  active_ = false;
  auto self = shared_from_this();
  if (on_complete_) detail::Guarded(on_complete_);
  if (on_kill_) detail::Guarded(on_kill_);
}

void Tween::Kill(bool complete) {
  if (!active_) return;
  auto self = shared_from_this();
  if (complete && loops_ != -1 && TargetAlive()) {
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
  if (active_ && loops_ != -1) Kill(true);
}

void Tween::Pause() { paused_ = true; }
void Tween::Play() { paused_ = false; }

void Tween::Step(float scaled_dt, float unscaled_dt) {
  if (!active_ || paused_) return;
  if ((linked_ && !link_) || !TargetAlive()) {
    Kill(false);
    return;
  }
  double dt = unscaled_ ? unscaled_dt : scaled_dt;
  if (delay_left_ > 0) {
    delay_left_ -= dt;
    if (delay_left_ > 0) return;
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
TweenPtr Tweens::To(std::function<void(float)> setter, float from, float to, float duration) {
  return Make<FloatTween>(std::move(setter), from, to, duration);
}

std::size_t Tweens::KillAll(bool complete) {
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
  for (auto& t : Running()) n += t->IsActive() ? 1 : 0;
  return n;
}

namespace detail {

void StepTweens(float scaled_dt, float unscaled_dt) {
  auto snapshot = Running();  // tweens made by callbacks start next frame
  for (auto& t : snapshot) t->Step(scaled_dt, unscaled_dt);
  std::erase_if(Running(), [](auto& t) { return !t->IsActive(); });
}

void ResetTweens() {
  auto dropped = std::move(Running());
  Running().clear();
  for (auto& t : dropped) t->active_ = false;
}

}  // namespace detail
}  // namespace Engine
