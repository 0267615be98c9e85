#pragma once
// An animator as the code sees it: plays a state by name. Nothing is animated; the states played are
// recorded in order (the current one last).
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace Engine {

class Animator : public Behaviour {
 public:
  void Play(const std::string& state_name) { played_.push_back(state_name); }
  // The state played last, empty before the first Play.
  std::string CurrentState() const { return played_.empty() ? std::string() : played_.back(); }
  const std::vector<std::string>& PlayedStates() const { return played_; }

 private:
  std::vector<std::string> played_;
};

}  // namespace Engine
