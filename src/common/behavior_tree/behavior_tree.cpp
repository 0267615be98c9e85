/*
 * Evaluates a behaviour tree one tick at a time. BehaviorTree::Behave runs the root, which picks
 * one child, and results travel back up as each node maps its child's code and records its own
 * with Store. Exceptions are caught in the node that ran the failing child or callback, so the
 * same error can mean Failure in one parent and "try the next" in another. Nodes that span ticks
 * keep their position or count in members, so a node placed under several parents shares that
 * progress between them. There is no locking; ticks of one tree must not overlap.
 */
#include "common/behavior_tree/behavior_tree.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace Tarsk {

namespace {

using Code = BehaviorReturnCode;

// A missing child throws like any failing child, so each node maps it by its own rule.
Code Run(const BehaviorNode& node) {
  if (!node) throw std::logic_error("behaviour tree: absent child");
  return node->Behave();
}

bool Is(Code r, Code c) { return r == c; }

}  // namespace

// Returns a copy, so changing it leaves the board as it was. A stored empty value looks like an
// absent key; hasData tells them apart.
std::any Blackboard::getData(std::string_view key) const {
  auto it = MapData.find(key);
  return it == MapData.end() ? std::any() : it->second;
}

// A null root is accepted and makes each later Behave return Failure.
void BehaviorTree::setRoot(std::shared_ptr<RootSelector> root) { mRoot = std::move(root); }

void BehaviorTree::setRoot(BehaviorNode behavior) {
  // A null node is wrapped too; Run then throws and the root reports Failure.
  mRoot = std::make_shared<RootSelector>(*this, [] { return 0; }, BehaviorNodes{std::move(behavior)});
}

Code BehaviorTree::Behave() {
  Code r = Code::Failure;
  try {
    if (mRoot) {
      r = mRoot->Behave();
      if (r != Code::Failure && r != Code::Success) r = Code::Running;
    }
  } catch (...) {
    // RootSelector::Behave catches its own exceptions, but a derived root may override it.
    r = Code::Failure;
  }
  return ReturnCode = r;
}

Code Action1::Behave() {
  try {
    if (!mAction) return Store(Code::Failure);
    // The parameters are passed by reference, so changes the action makes to them are still there
    // at the next tick.
    Code r = mAction(*mBehaviorTree, mListParam);
    return Store(IsBehaviorReturnCode(r) ? r : Code::Failure);
  } catch (...) {
    return Store(Code::Failure);
  }
}

Code Conditional::Behave() {
  try {
    if (!mFuncBool) return Store(Code::Failure);
    return Store(mFuncBool(*mBehaviorTree, mListParam) ? Code::Success : Code::Failure);
  } catch (...) {
    return Store(Code::Failure);
  }
}

// Children after the deciding one are not run in this tick: Failure, Running, Success gives
// Running and the third child is left alone.
Code Selector::Behave() {
  for (const BehaviorNode& child : _Behaviors) {
    try {
      Code r = Run(child);
      if (Is(r, Code::Success) || Is(r, Code::Running)) return Store(r);
    } catch (...) {
    }
  }
  return Store(Code::Failure);
}

Code Sequence::Behave() {
  bool running = false;
  for (const BehaviorNode& child : _behaviors) {
    Code r;
    try {
      r = Run(child);
    } catch (...) {
      return Store(Code::Failure);
    }
    switch (r) {
      case Code::Success: break;
      // Only remembered, because a later child can still decide: Running, Success, Failure gives
      // Failure.
      case Code::Running: running = true; break;
      case Code::Failure: return Store(Code::Failure);
      default: return Store(Code::Success);
    }
  }
  return Store(running ? Code::Running : Code::Success);
}

// Two failing children give Running, Running, Failure over three ticks; the fourth starts again at
// the first child.
Code PartialSelector::Behave() {
  // The length was taken at construction, so children added later are not reached. If the list has
  // shrunk, at() throws and is handled as a failing child.
  if (_selections >= _selLength) {
    _selections = 0;
    return Store(Code::Failure);
  }
  Code r;
  try {
    r = Run(mBehaviors.at(_selections));
  } catch (...) {
    ++_selections;
    return Store(Code::Failure);
  }
  switch (r) {
    case Code::Failure: ++_selections; return Store(Code::Running);
    case Code::Success: _selections = 0; return Store(Code::Success);
    case Code::Running: return Store(Code::Running);
    default: ++_selections; return Store(Code::Failure);
  }
}

// Two succeeding children give Running, Running, Success over three ticks. Without children the
// answer is Success at once.
Code PartialSequence::Behave() {
  if (_sequence >= _seqLength) {
    _sequence = 0;
    return Store(Code::Success);
  }
  Code r;
  try {
    r = Run(_Behaviors.at(_sequence));
  } catch (...) {
    _sequence = 0;
    return Store(Code::Failure);
  }
  switch (r) {
    case Code::Success: ++_sequence; return Store(Code::Running);
    case Code::Running: return Store(Code::Running);
    default: _sequence = 0; return Store(Code::Failure);  // Failure and other
  }
}

Code StatefulSelector::Behave() {
  for (; _LastBehavior < _Behaviors.size(); ++_LastBehavior) {
    Code r;
    try {
      r = Run(_Behaviors[_LastBehavior]);
    } catch (...) {
      // Still runs the loop's increment, so the throwing child is passed over.
      continue;
    }
    if (Is(r, Code::Success)) {
      _LastBehavior = 0;
      return Store(Code::Success);
    }
    // Returns without advancing: the next tick resumes at this child and does not retry those that
    // failed before it.
    if (Is(r, Code::Running)) return Store(Code::Running);
  }
  _LastBehavior = 0;
  return Store(Code::Failure);
}

Code StatefulSequence::Behave() {
  for (; _LastBehavior < _Behaviors.size(); ++_LastBehavior) {
    Code r;
    try {
      r = Run(_Behaviors[_LastBehavior]);
    } catch (...) {
      r = Code::Failure;
    }
    switch (r) {
      // Continues the for loop, not the switch, so the next child runs within the same tick.
      case Code::Success: continue;
      case Code::Running: return Store(Code::Running);
      case Code::Failure: _LastBehavior = 0; return Store(Code::Failure);
      default: _LastBehavior = 0; return Store(Code::Success);
    }
  }
  _LastBehavior = 0;
  return Store(Code::Success);
}

// Only 1000 seeds are possible, and selectors built in the same millisecond draw the same
// sequence. Pass a seed for a repeatable choice.
RandomSelector::RandomSelector(BehaviorTree& tree, BehaviorNodes behaviors)
    : RandomSelector(tree, std::move(behaviors),
                     static_cast<std::uint32_t>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() %
                         1000)) {}

Code RandomSelector::Behave() {
  try {
    // Must come first: size() - 1 on an empty list would wrap to the largest size_t.
    if (_Behaviors.empty()) return Store(Code::Failure);
    std::uniform_int_distribution<std::size_t> pick(0, _Behaviors.size() - 1);
    Code r = Run(_Behaviors[pick(_Random)]);
    return Store(IsBehaviorReturnCode(r) ? r : Code::Failure);
  } catch (...) {
    return Store(Code::Failure);
  }
}

// The index alone chooses the child; the position inherited from PartialSelector is neither read
// nor moved.
Code RootSelector::Behave() {
  try {
    if (!mFuncIndex) return Store(Code::Failure);
    std::int32_t i = mFuncIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= mBehaviors.size()) return Store(Code::Failure);
    Code r = Run(mBehaviors[static_cast<std::size_t>(i)]);
    return Store(Is(r, Code::Failure) || Is(r, Code::Success) ? r : Code::Running);
  } catch (...) {
    return Store(Code::Failure);
  }
}

// With mMaxCount 2 the ticks give Running, Running, then the child's result, and the cycle
// repeats. A maximum of zero or less runs the child at every tick.
Code DecoratorCounter::Behave() {
  if (mCounter < mMaxCount) {
    ++mCounter;
    return Store(Code::Running);
  }
  // Reset before the child runs, so a new count begins even if the child throws or answers
  // Running.
  mCounter = 0;
  try {
    return Store(Run(mBehavior));
  } catch (...) {
    return Store(Code::Failure);
  }
}

Code DecoratorInverter::Behave() {
  try {
    switch (Run(mBehavior)) {
      case Code::Failure: return Store(Code::Success);
      case Code::Success: return Store(Code::Failure);
      case Code::Running: return Store(Code::Running);
      default: return Store(Code::Success);
    }
  } catch (...) {
    // A throwing child counts as failed, and inverted failure is Success.
    return Store(Code::Success);
  }
}

Code DecoratorRandom::Behave() {
  try {
    if (!mRandomFunction) return Store(Code::Failure);
    if (mRandomFunction() <= mProbability) return Store(Run(mBehavior));
    return Store(Code::Running);
  } catch (...) {
    return Store(Code::Failure);
  }
}

Code DecoratorTimer::Behave() {
  try {
    if (!mFuncElapsedTm) return Store(Code::Failure);
    // Added in 64 bits so that the sum cannot overflow before it is clamped.
    std::int64_t sum = std::int64_t{mTimeElapsed} + mFuncElapsedTm();
    sum = std::min<std::int64_t>(std::max<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min()),
                                 std::numeric_limits<std::int32_t>::max());
    mTimeElapsed = static_cast<std::int32_t>(sum);
    if (mTimeElapsed < mWaitTime) return Store(Code::Running);
    // Time beyond the wait is dropped: with a wait of 100 and 60 per tick, the second tick reaches
    // 120, runs the child and restarts from 0, not 20.
    mTimeElapsed = 0;
    return Store(Run(mBehavior));
  } catch (...) {
    return Store(Code::Failure);
  }
}

}  // namespace Tarsk
