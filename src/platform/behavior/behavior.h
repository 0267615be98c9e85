#pragma once
// The event-driven behaviour tree: nodes are started and stop themselves later (from a clock
// observer, a callback, or at once), reporting success or failure to their parent.
// Contract the tasks rely on:
// - Start() on an inactive node makes it active, runs the base's own start handling, then the
//   node's StartHook. Stop() on an active node marks the stop requested, runs the base's own stop
//   handling, then StopHook. Both do nothing on a node in the other state.
// - A node ends by calling Stopped(success), from its start hook, its stop hook, a clock observer or
//   anywhere later; the node becomes inactive and its parent hears of it exactly once (a second
//   Stopped of the same run is ignored). A stopped node may be started again.
// - Sequence runs its children in order and fails at the first failure; Selector succeeds at the
//   first success. A stop request stops the running child and ends the composite with failure.
//   Children that stop inside their own start are walked in a loop, so a long chain of them runs
//   in constant stack.
// - Root has one child, a Blackboard and the context's Clock; when the child stops the root stops
//   too with the child's result (and calls its OnStopped). GetRoot() finds it from any node.
// - A node has at most one parent (std::logic_error otherwise); a parent keeps its children alive.
// The context object outlives every node made with it. Main thread only.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/behavior/clock.h"

namespace Platform::Behavior {

class Blackboard {
 public:
  void Set(const std::string& key, std::any value) { values_[key] = std::move(value); }
  // The value, or nullptr when the key is unset.
  const std::any* Get(std::string_view key) const;
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }
  void Unset(std::string_view key);

 private:
  std::map<std::string, std::any, std::less<>> values_;
};

// What a tree's nodes are made with: the clock its root hands out.
class Context {
 public:
  Clock& GetClock() { return clock_; }

 private:
  Clock clock_;
};

class Root;
class Container;

class Node {
 public:
  Node(Context& context, std::string name) : context_(&context), name_(std::move(name)) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void Start();
  void Stop();
  bool IsActive() const { return active_; }
  const std::string& Name() const { return name_; }
  Context& GetContext() const { return *context_; }
  // The root above this node (this node when it is one); std::logic_error when there is none.
  Root& GetRoot();
  Container* Parent() const { return parent_; }

 protected:
  virtual void StartHook() = 0;
  virtual void StopHook() = 0;
  // Ends the current run; see the header comment.
  void Stopped(bool success);
  bool StopRequested() const { return stop_requested_; }

 private:
  friend class Container;
  Context* context_;
  std::string name_;
  Container* parent_ = nullptr;
  bool active_ = false;
  bool stop_requested_ = false;
};

// A leaf: derive and implement the hooks.
class Task : public Node {
 public:
  using Node::Node;
};

class Container : public Node {
 public:
  ~Container() override;

 protected:
  Container(Context& context, std::string name, std::vector<std::shared_ptr<Node>> children);
  friend class Node;
  virtual void ChildStopped(Node& child, bool success) = 0;
  std::vector<std::shared_ptr<Node>> children_;
};

// Sequence (all must succeed) and Selector (the first success wins) share the walk.
class Composite : public Container {
 protected:
  Composite(Context& context, std::string name, std::vector<std::shared_ptr<Node>> children, bool succeed_on)
      : Container(context, std::move(name), std::move(children)), finish_on_(succeed_on) {}
  void StartHook() override;
  void StopHook() override;
  void ChildStopped(Node& child, bool success) override;

 private:
  void Walk();
  bool finish_on_;  // the child result that ends the walk
  std::size_t current_ = 0;
  bool walking_ = false;
  bool again_ = false;
};

class Sequence : public Composite {
 public:
  Sequence(Context& context, std::vector<std::shared_ptr<Node>> children)
      : Composite(context, "Sequence", std::move(children), false) {}
};

class Selector : public Composite {
 public:
  Selector(Context& context, std::vector<std::shared_ptr<Node>> children)
      : Composite(context, "Selector", std::move(children), true) {}
};

class Root : public Container {
 public:
  Root(Context& context, std::shared_ptr<Node> child);
  Blackboard& GetBlackboard() { return blackboard_; }
  Clock& GetClock() { return GetContext().GetClock(); }
  // Called with the child's result when the root stops.
  std::function<void(bool success)> OnStopped;

 protected:
  void StartHook() override;
  void StopHook() override;
  void ChildStopped(Node& child, bool success) override;

 private:
  Blackboard blackboard_;
};

}  // namespace Platform::Behavior
