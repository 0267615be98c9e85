#pragma once
// Tweens: values driven over time by the frame loop's tween step (after LateUpdate).
//
// A tween starts with the next tween step; it captures its start value then, advances by the
// frame's scaled time (or unscaled with SetUpdate(true)), applies the eased progress of the current
// loop, and completes after its duration times its loops; -1 loops repeats without end. Kill(false)
// stops it where it is, Kill(true) jumps to the end and completes it first. A tween whose target
// object is destroyed is killed without completing. Callbacks: OnUpdate after each applied step,
// OnComplete once at the end, OnKill whenever it stops (after OnComplete).
//
// Kinds: local rotation, scale and move, world move, Catmull-Rom paths (world or local space),
// float values, sequences.
// New kinds derive from Tween and implement Begin/Apply. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "engine/game_object.h"
#include "engine/math_types.h"
#include "engine/scene_internal.h"

namespace Engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack, InSine };
enum class LoopType { Restart, Yoyo, Incremental };
// Fast: each angle takes the shortest way (at most 180 degrees). FastBeyond360: from the start
// angles straight to the end angles, so (0,0,0) -> (0,0,-360) turns once round.
enum class RotateMode { Fast, FastBeyond360 };

float Evaluate(Ease ease, float t);

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  Tween& SetEase(Ease ease);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: endless; 0 counts as 1
  // Top level: waits before the start. Nested in a sequence: an offset from its insertion time,
  // counted in the sequence's duration.
  Tween& SetDelay(float seconds);
  Tween& SetUpdate(bool unscaled_time);
  // Ties the tween to an object: destroying the object kills the tween (without completing), also
  // when the tween is nested in a sequence (the sequence goes on).
  Tween& SetLink(GameObject* obj);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnKill(std::function<void()> fn);

  void Kill(bool complete = false);
  // Jumps to the end and completes; nothing for an endless or finished tween.
  void Complete();
  void Pause();
  void Play();
  // Not yet killed or completed.
  bool IsActive() const { return active_; }
  // Active and not paused.
  bool IsPlaying() const { return active_ && !paused_; }
  bool IsComplete() const { return completed_; }
  // One loop's duration; Duration(true) includes every loop (infinity when endless).
  float Duration(bool include_loops = true) const;
  float Delay() const { return delay_; }
  // Seconds played since the start (delay excluded).
  double Elapsed() const { return elapsed_; }

 protected:
  explicit Tween(float duration);
  // The target is gone: the tween is killed without completing.
  virtual bool TargetAlive() const { return true; }
  // Captures start values; called at the first step.
  virtual void Begin() {}
  // Applies the eased progress of the current loop (0 start, 1 end; Back eases overshoot).
  // loop_index counts completed loops (for Incremental).
  virtual void Apply(float eased, int loop_index) = 0;

 private:
  friend void detail::StepTweens(float, float);
  friend void detail::ResetTweens();
  friend class Sequence;
  void Step(float scaled_dt, float unscaled_dt);
  // Places a tween nested in a sequence at `elapsed` seconds of its own timeline (delay excluded).
  void Goto(double elapsed);
  // Link or target gone.
  bool Orphaned() const { return (linked_ && !link_) || !TargetAlive(); }
  void ApplyAt(double elapsed);
  void Finish();

  float duration_;
  Ease ease_ = Ease::OutQuad;
  int loops_ = 1;
  LoopType loop_type_ = LoopType::Restart;
  float delay_ = 0;
  bool unscaled_ = false;
  Handle<GameObject> link_;
  bool linked_ = false;
  std::function<void()> on_update_, on_complete_, on_kill_;
  bool active_ = true, paused_ = false, completed_ = false, begun_ = false;
  double delay_left_ = 0, elapsed_ = 0;
};

using TweenPtr = std::shared_ptr<Tween>;

// Tweens on one timeline. Append puts a tween after everything so far, Join starts it at the
// previous insertion time, Insert at a given time; intervals add waiting time and callbacks run
// when the timeline passes them. Nested tweens are driven by the sequence only: their update mode
// is ignored; their eases, loops, links and callbacks apply. A nested tween's own delay (set
// before it is added) shifts it inside the sequence: it plays from insertion time + delay, the
// sequence lasts until its end, and Join still anchors at the insertion time. So a sequence of
// Join(a.SetDelay(0.04 * i)) lasts max(0.04 * i + a.Duration()). A nested tween whose link or
// target is gone stops without completing (OnKill, no OnComplete) and the sequence goes on.
// Nested tweens must have finite loops; nesting a tween that is running, already nested or
// endless raises std::invalid_argument. A sequence's ease defaults to Linear; SetDelay delays its
// start.
class Sequence : public Tween {
 public:
  Sequence& Append(const TweenPtr& tween);
  Sequence& Join(const TweenPtr& tween);
  Sequence& Insert(float at_seconds, const TweenPtr& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);

  Sequence();  // use Tweens::NewSequence

 protected:
  bool TargetAlive() const override { return true; }
  void Apply(float eased, int loop_index) override;

 private:
  struct Item {
    double start;                 // insertion time
    TweenPtr tween;               // null for a callback
    double delay = 0;             // the tween's own delay when it was added
    std::function<void()> callback;
    bool fired = false;
  };
  void Place(double start, const TweenPtr& tween);
  void Grow(double end);
  std::vector<Item> items_;
  double last_start_ = 0;
  double prev_time_ = -1;
};

class Tweens {
 public:
  // Local Euler angles of target to end_angles.
  static TweenPtr LocalRotate(Transform* target, Vector3 end_angles, float duration,
                              RotateMode mode = RotateMode::Fast);
  static TweenPtr LocalScale(Transform* target, Vector3 end, float duration);
  static TweenPtr LocalMove(Transform* target, Vector3 end, float duration);
  static TweenPtr Move(Transform* target, Vector3 end_world, float duration);
  // Position through the waypoints on a Catmull-Rom curve that starts at the current position
  // (world, or local for LocalPath), the end points doubled as outer control points. Speed is even
  // along the curve as measured by `resolution` samples per segment (at least 1; 1 measures the
  // chords). The eased progress picks a length along the samples; the point is the curve at the
  // parameter interpolated linearly between the two samples around that length.
  static TweenPtr Path(Transform* target, std::vector<Vector3> waypoints, float duration, int resolution = 10);
  static TweenPtr LocalPath(Transform* target, std::vector<Vector3> waypoints, float duration,
                            int resolution = 10);
  static std::shared_ptr<Sequence> NewSequence();
  // A float from `from` to `to`, handed to setter at each step.
  static TweenPtr To(std::function<void(float)> setter, float from, float to, float duration);
  // Kills every running tween; returns how many.
  static std::size_t KillAll(bool complete = false);
  static std::size_t ActiveCount();

 private:
  friend class Tween;
};

}  // namespace Engine
