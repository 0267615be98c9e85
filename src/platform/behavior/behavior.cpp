/*
 * Carries start and stop requests down the tree and results back up. Start() and Stop() guard the
 * state and call the hooks; Stopped() clears the state and reports to the parent's ChildStopped(),
 * where a composite advances or ends and a root passes the result on.
 */
#include "platform/behavior/behavior.h"

#include <stdexcept>

namespace Platform::Behavior {

const std::any* Blackboard::Get(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void Blackboard::Unset(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

void Node::Start() {
  if (active_) return;
  active_ = true;
  stop_requested_ = false;
  try {
    StartHook();
  } catch (...) {
    // A start that throws leaves the node inactive; the exception reaches the caller.
    active_ = false;
    throw;
  }
}

void Node::Stop() {
  // A repeated request is ignored until the node calls Stopped(), so a stop hook must lead to that
  // call, at once or later.
  if (!active_ || stop_requested_) return;
  stop_requested_ = true;
  StopHook();
}

void Node::Stopped(bool success) {
  if (!active_) return;
  // Cleared before the parent is told, so the parent may start this node again from within the
  // call.
  active_ = false;
  stop_requested_ = false;
  if (parent_) parent_->ChildStopped(*this, success);
}

Root& Node::GetRoot() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  if (auto* root = dynamic_cast<Root*>(n)) return *root;
  throw std::logic_error("behaviour node \"" + name_ + "\" has no root");
}

Container::Container(Context& context, std::string name, std::vector<std::shared_ptr<Node>> children)
    : Node(context, std::move(name)), children_(std::move(children)) {
  for (auto& c : children_) {
    if (!c) throw std::invalid_argument("behaviour node \"" + Name() + "\": absent child");
    if (c->parent_) throw std::logic_error("behaviour node \"" + c->Name() + "\" already has a parent");
    c->parent_ = this;
  }
}

Container::~Container() {
  for (auto& c : children_)
    if (c && c->parent_ == this) c->parent_ = nullptr;
}

void Composite::StartHook() {
  current_ = 0;
  Walk();
}

void Composite::StopHook() {
  if (current_ < children_.size() && children_[current_]->IsActive())
    children_[current_]->Stop();
  else
    Stopped(false);
}

void Composite::ChildStopped(Node&, bool success) {
  // A requested stop ends in failure even if the child reports success while stopping.
  if (StopRequested()) return Stopped(false);
  if (success == finish_on_) return Stopped(success);
  ++current_;
  Walk();
}

// In a Sequence whose first child succeeds inside Start(), ChildStopped() raises current_ to 1 and
// the nested call only sets again_; the outer loop then starts child 1.
void Composite::Walk() {
  // Re-entered from a child that stopped inside its own start: let the outer loop go on.
  if (walking_) {
    again_ = true;
    return;
  }
  walking_ = true;
  struct Reset {
    bool& w;
    ~Reset() { w = false; }
  } reset{walking_};
  do {
    again_ = false;
    if (!IsActive()) return;
    // No child gave the deciding result, so the opposite one holds: an empty Sequence succeeds, an
    // empty Selector fails.
    if (current_ >= children_.size()) return Stopped(!finish_on_);
    children_[current_]->Start();
  } while (again_);
}

Root::Root(Context& context, std::shared_ptr<Node> child)
    : Container(context, "Root", {std::move(child)}) {}

void Root::StartHook() { children_[0]->Start(); }

void Root::StopHook() {
  if (children_[0]->IsActive())
    children_[0]->Stop();
  else
    Stopped(false);
}

void Root::ChildStopped(Node&, bool success) {
  // Done first, so OnStopped sees an inactive root and may start it again.
  Stopped(success);
  if (OnStopped) OnStopped(success);
}

}  // namespace Platform::Behavior
