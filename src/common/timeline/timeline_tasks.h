#pragma once
// Behaviour-tree tasks over timelines and blackboards.
// BlackboardSet: on start sets key to value in the root's blackboard and succeeds; stopped from
//   outside it fails.
// TimelineAction (task name "Timeline"): on start plays its timeline and steps it on every step of
//   the root's clock by the clock time since its previous step (the first step counts from the
//   start); succeeds when the timeline has finished. Stopped from outside it cancels the player and
//   fails. Destroying it removes its clock observer. The context's clock outlives the task.
#include <any>
#include <memory>
#include <string>

#include "common/timeline/timeline.h"
#include "platform/behavior/behavior.h"

namespace Tarsk {

class BlackboardSet : public Platform::Behavior::Task {
 public:
  BlackboardSet(Platform::Behavior::Context& context, std::string key, std::any value)
      : Task(context, "BlackboardSet"), key(std::move(key)), value(std::move(value)) {}
  std::string key;
  std::any value;

 protected:
  void StartHook() override;
  void StopHook() override;
};

class TimelineAction : public Platform::Behavior::Task {
 public:
  TimelineAction(Platform::Behavior::Context& context, std::shared_ptr<const Timeline> timeline)
      : Task(context, "Timeline"), player_(std::move(timeline)) {}
  ~TimelineAction() override;

  void SetBlackboard(const std::string& key, std::any value) { player_.SetBlackboard(key, std::move(value)); }
  TimelinePlayer& GetTimelinePlayer() { return player_; }
  double LastElapsedTime = 0;

 protected:
  void StartHook() override;
  void StopHook() override;

 private:
  void Step();
  void Unobserve();
  TimelinePlayer player_;
  Platform::Behavior::Clock::Handle observer_ = 0;
};

}  // namespace Tarsk
