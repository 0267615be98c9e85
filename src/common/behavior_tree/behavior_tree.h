#pragma once
// A small tick-driven behaviour tree. The user builds nodes over its own callbacks and calls
// BehaviorTree::Behave() once per tick; every node answers with a BehaviorReturnCode and keeps it
// in ReturnCode. Nodes never let an exception out: each turns a throwing child or callback (any
// type, `...` included) into the fixed result its comment states. A code outside Failure..Running
// (a value cast into the enum) is "other" and is mapped the same way.
// Children are shared: a node may sit under several parents. A node refers to its tree, which must
// outlive every Behave of the node. Positions and counters never wrap: composite positions are
// size_t, DecoratorTimer's sum saturates at the int32 bounds.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Tarsk {

enum class BehaviorReturnCode : std::int32_t { Failure = 0, Success = 1, Running = 2 };

// True for Failure, Success and Running.
inline bool IsBehaviorReturnCode(BehaviorReturnCode r) {
  return static_cast<std::uint32_t>(r) <= 2;
}

using BehaviorReturn = std::function<BehaviorReturnCode()>;

class Blackboard {
 public:
  std::map<std::string, std::any, std::less<>> MapData;

  void setData(const std::string& key, std::any data) { MapData[key] = std::move(data); }
  // The object, or an empty std::any when the key is absent.
  std::any getData(std::string_view key) const;
  bool hasData(std::string_view key) const { return MapData.find(key) != MapData.end(); }
};

class BehaviorTree;
class RootSelector;

class BehaviorComponent {
 public:
  explicit BehaviorComponent(BehaviorTree& tree) : mBehaviorTree(&tree) {}
  virtual ~BehaviorComponent() = default;
  BehaviorComponent(const BehaviorComponent&) = delete;
  BehaviorComponent& operator=(const BehaviorComponent&) = delete;

  BehaviorTree& GetBehaviorTree() const { return *mBehaviorTree; }
  // Runs the node; the result is also stored in ReturnCode.
  virtual BehaviorReturnCode Behave() = 0;

  BehaviorReturnCode ReturnCode = BehaviorReturnCode::Failure;

 protected:
  BehaviorReturnCode Store(BehaviorReturnCode r) { return ReturnCode = r; }
  BehaviorTree* mBehaviorTree;
};

using BehaviorNode = std::shared_ptr<BehaviorComponent>;
using BehaviorNodes = std::vector<BehaviorNode>;
using BehaviorParams = std::vector<std::any>;

class BehaviorTree {
 public:
  BehaviorTree() = default;
  BehaviorTree(const BehaviorTree&) = delete;
  BehaviorTree& operator=(const BehaviorTree&) = delete;

  void setRoot(std::shared_ptr<RootSelector> root);
  // Wraps the node in a new root selector whose index is always 0.
  void setRoot(BehaviorNode behavior);
  const std::shared_ptr<RootSelector>& Root() const { return mRoot; }

  // Failure and Success pass through, any other result becomes Running; an exception or a tree
  // without root gives Failure.
  BehaviorReturnCode Behave();

  Blackboard& GetBlackboard() { return mBlackboard; }
  const Blackboard& GetBlackboard() const { return mBlackboard; }

  BehaviorReturnCode ReturnCode = BehaviorReturnCode::Failure;

 private:
  std::shared_ptr<RootSelector> mRoot;
  Blackboard mBlackboard;
};

// ---- leaves

// The callable's code; other or an exception gives Failure.
class Action1 : public BehaviorComponent {
 public:
  using Func = std::function<BehaviorReturnCode(BehaviorTree&, BehaviorParams&)>;
  Action1(BehaviorTree& tree, Func action, BehaviorParams list_param = {})
      : BehaviorComponent(tree), mAction(std::move(action)), mListParam(std::move(list_param)) {}
  BehaviorReturnCode Behave() override;
  Func mAction;
  BehaviorParams mListParam;
};

// Always Success.
class Action2 : public BehaviorComponent {
 public:
  explicit Action2(BehaviorTree& tree) : BehaviorComponent(tree) {}
  BehaviorReturnCode Behave() override { return Store(BehaviorReturnCode::Success); }
};

// true gives Success, false or an exception Failure.
class Conditional : public BehaviorComponent {
 public:
  using Func = std::function<bool(BehaviorTree&, BehaviorParams&)>;
  Conditional(BehaviorTree& tree, Func func_bool, BehaviorParams list_param = {})
      : BehaviorComponent(tree), mFuncBool(std::move(func_bool)), mListParam(std::move(list_param)) {}
  BehaviorReturnCode Behave() override;
  Func mFuncBool;
  BehaviorParams mListParam;
};

// ---- stateless composites (start from the first child at every tick)

// The first child's Success or Running ends the walk with it; Failure, other and an exception move
// on; Failure when all have been tried.
class Selector : public BehaviorComponent {
 public:
  Selector(BehaviorTree& tree, BehaviorNodes behaviors) : BehaviorComponent(tree), _Behaviors(std::move(behaviors)) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _Behaviors;
};

// Runs every child, also after a Running one. Failure or an exception ends with Failure, other ends
// with Success; at the end Running if any child ran, else Success.
class Sequence : public BehaviorComponent {
 public:
  Sequence(BehaviorTree& tree, BehaviorNodes behaviors) : BehaviorComponent(tree), _behaviors(std::move(behaviors)) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _behaviors;
};

// ---- partial composites (one child per tick, the position survives between ticks)

// Past the end: position 0, Failure. Child Failure: advance, Running; Success: position 0, Success;
// Running: Running; other or an exception: advance, Failure.
class PartialSelector : public BehaviorComponent {
 public:
  PartialSelector(BehaviorTree& tree, BehaviorNodes behaviors)
      : BehaviorComponent(tree), mBehaviors(std::move(behaviors)), _selLength(mBehaviors.size()) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes mBehaviors;
  std::size_t _selections = 0;
  std::size_t _selLength;
};

// Past the end: position 0, Success. Child Success: advance, Running; Failure: position 0, Failure;
// Running: Running; other or an exception: position 0, Failure.
class PartialSequence : public BehaviorComponent {
 public:
  PartialSequence(BehaviorTree& tree, BehaviorNodes behaviors)
      : BehaviorComponent(tree), _Behaviors(std::move(behaviors)), _seqLength(_Behaviors.size()) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _Behaviors;
  std::size_t _sequence = 0;
  std::size_t _seqLength;
};

// ---- stateful composites (resume at the child that was running)

// Success: reset, Success; Running: keep, Running; Failure, other, exception: next child. Used up:
// reset, Failure.
class StatefulSelector : public BehaviorComponent {
 public:
  StatefulSelector(BehaviorTree& tree, BehaviorNodes behaviors) : BehaviorComponent(tree), _Behaviors(std::move(behaviors)) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _Behaviors;
  std::size_t _LastBehavior = 0;
};

// Success: next child; Running: keep, Running; Failure or exception: reset, Failure; other: reset,
// Success. Used up: reset, Success.
class StatefulSequence : public BehaviorComponent {
 public:
  StatefulSequence(BehaviorTree& tree, BehaviorNodes behaviors) : BehaviorComponent(tree), _Behaviors(std::move(behaviors)) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _Behaviors;
  std::size_t _LastBehavior = 0;
};

// ---- random choice

// One child drawn uniformly; its code passes through, other, an exception or no children give
// Failure. Seeded with the wall-clock millisecond (0..999) unless a seed is given.
class RandomSelector : public BehaviorComponent {
 public:
  RandomSelector(BehaviorTree& tree, BehaviorNodes behaviors);
  RandomSelector(BehaviorTree& tree, BehaviorNodes behaviors, std::uint32_t seed)
      : BehaviorComponent(tree), _Behaviors(std::move(behaviors)), _Random(seed) {}
  BehaviorReturnCode Behave() override;
  BehaviorNodes _Behaviors;
  std::mt19937 _Random;
};

// ---- root

// Runs child mFuncIndex(); Failure and Success pass through, anything else becomes Running; an
// exception or an index outside the children gives Failure.
class RootSelector : public PartialSelector {
 public:
  using IndexFunc = std::function<std::int32_t()>;
  RootSelector(BehaviorTree& tree, IndexFunc func_index, BehaviorNodes behaviors)
      : PartialSelector(tree, std::move(behaviors)), mFuncIndex(std::move(func_index)) {}
  BehaviorReturnCode Behave() override;
  IndexFunc mFuncIndex;
};

// ---- decorators

// While mCounter < mMaxCount: count, Running. Otherwise mCounter = 0 and the child's result
// unchanged (an exception gives Failure).
class DecoratorCounter : public BehaviorComponent {
 public:
  DecoratorCounter(BehaviorTree& tree, std::int32_t max_count, BehaviorNode behavior)
      : BehaviorComponent(tree), mMaxCount(max_count), mBehavior(std::move(behavior)) {}
  BehaviorReturnCode Behave() override;
  std::int32_t mMaxCount;
  std::int32_t mCounter = 0;
  BehaviorNode mBehavior;
};

// Failure <-> Success, Running stays; other and an exception give Success.
class DecoratorInverter : public BehaviorComponent {
 public:
  DecoratorInverter(BehaviorTree& tree, BehaviorNode behavior) : BehaviorComponent(tree), mBehavior(std::move(behavior)) {}
  BehaviorReturnCode Behave() override;
  BehaviorNode mBehavior;
};

// mRandomFunction() <= mProbability: the child's result unchanged; otherwise Running without
// running it. An exception gives Failure.
class DecoratorRandom : public BehaviorComponent {
 public:
  using RandomFunc = std::function<float()>;
  DecoratorRandom(BehaviorTree& tree, float probability, RandomFunc func_random, BehaviorNode behavior)
      : BehaviorComponent(tree), mProbability(probability), mRandomFunction(std::move(func_random)),
        mBehavior(std::move(behavior)) {}
  BehaviorReturnCode Behave() override;
  float mProbability;
  RandomFunc mRandomFunction;
  BehaviorNode mBehavior;
};

// Adds mFuncElapsedTm() (saturating); at or above mWaitTime resets the sum and returns the child's
// result unchanged, else Running. An exception gives Failure: from the callable nothing was added,
// from the child the sum was already reset.
class DecoratorTimer : public BehaviorComponent {
 public:
  using ElapsedFunc = std::function<std::int32_t()>;
  DecoratorTimer(BehaviorTree& tree, ElapsedFunc func_elapsedtm, std::int32_t wait_tm, BehaviorNode behavior)
      : BehaviorComponent(tree), mFuncElapsedTm(std::move(func_elapsedtm)), mBehavior(std::move(behavior)),
        mWaitTime(wait_tm) {}
  BehaviorReturnCode Behave() override;
  ElapsedFunc mFuncElapsedTm;
  BehaviorNode mBehavior;
  std::int32_t mTimeElapsed = 0;
  std::int32_t mWaitTime;
};

}  // namespace Tarsk
