#pragma once
// Circular doubly linked intrusive list with a sentinel node. Nodes belong to the caller; the list
// only links them and never creates or frees any node but its own sentinel. The list keeps no
// count. A node in no list has null links.
#include <cstdint>
#include <stdexcept>

namespace Tarsk {

template <class T>
struct QvDoubleLinkNode {
  QvDoubleLinkNode() = default;
  // A node's address is its identity inside a list: never copied or moved.
  QvDoubleLinkNode(const QvDoubleLinkNode&) = delete;
  QvDoubleLinkNode& operator=(const QvDoubleLinkNode&) = delete;

  QvDoubleLinkNode* next = nullptr;
  QvDoubleLinkNode* prev = nullptr;
  T Obj{};

 private:
  template <class>
  friend class QvDoubleLinkList;
  bool sentinel_ = false;  // a list's own head node
};

template <class T>
class QvDoubleLinkList {
 public:
  using Node = QvDoubleLinkNode<T>;

  QvDoubleLinkList() {
    mHead.sentinel_ = true;
    Init();
  }
  // The sentinel links to itself, so the list cannot be copied or moved.
  QvDoubleLinkList(const QvDoubleLinkList&) = delete;
  QvDoubleLinkList& operator=(const QvDoubleLinkList&) = delete;

  // Re-links the sentinel to itself; former nodes keep their own links.
  void Init() {
    mpHead->next = mpHead;
    mpHead->prev = mpHead;
  }

  void AddNode(Node& pnew) { _addNode(pnew, *mpHead, *mpHead->next); }
  void AddTailNode(Node& pnew) { _addNode(pnew, *mpHead->prev, *mpHead); }

  // Unlinks entry (when linked on both sides) and leaves it with null links. A list's sentinel
  // (Head()) is refused with std::invalid_argument: the list would lose every node.
  static void DelNode(Node& entry) {
    if (entry.sentinel_) throw std::invalid_argument("QvDoubleLinkList.DelNode: the node is a list's sentinel");
    _delNode(entry.prev, entry.next);
    entry.next = nullptr;
    entry.prev = nullptr;
  }

  // pnew takes the place of old; old's own links are left as they were.
  void ReplaceNode(Node& old, Node& pnew) {
    if (old.next == nullptr || old.prev == nullptr)
      throw std::logic_error("QvDoubleLinkList.ReplaceNode: the old node is in no list");
    if (old.sentinel_ || pnew.sentinel_)
      throw std::invalid_argument("QvDoubleLinkList.ReplaceNode: a list's sentinel cannot be replaced");
    pnew.next = old.next;
    pnew.next->prev = &pnew;
    pnew.prev = old.prev;
    pnew.prev->next = &pnew;
  }

  bool IsLast(const Node& list) const { return list.next == mpHead; }
  bool Empty() const { return mpHead->next == mpHead; }

  // When pnew_list has nodes, it drops them and takes over this list's nodes; this list ends
  // empty. When pnew_list is empty, nothing happens.
  void MoveList(QvDoubleLinkList& pnew_list) {
    if (pnew_list.Empty()) return;
    pnew_list.Init();
    if (Empty()) return;
    Node* head = pnew_list.mpHead;
    Node* first = mpHead->next;
    Node* last = mpHead->prev;
    head->next = first;
    first->prev = head;
    head->prev = last;
    last->next = head;
    Init();
  }

  // Moves all nodes of plist, in order, to the front of this list; plist ends empty.
  void AddList(QvDoubleLinkList& plist) {
    if (plist.Empty()) return;
    Node* first = plist.mpHead->next;
    Node* last = plist.mpHead->prev;
    Node* at = mpHead->next;
    mpHead->next = first;
    first->prev = mpHead;
    last->next = at;
    at->prev = last;
    plist.Init();
  }

  // Moves all nodes of plist, in order, to the back of this list; plist ends empty.
  void AddTailList(QvDoubleLinkList& plist) {
    if (plist.Empty()) return;
    Node* first = plist.mpHead->next;
    Node* last = plist.mpHead->prev;
    Node* at = mpHead->prev;
    at->next = first;
    first->prev = at;
    last->next = mpHead;
    mpHead->prev = last;
    plist.Init();
  }

  // The sentinel itself when the list is empty.
  Node* FirstNode() { return mpHead->next; }
  const Node* FirstNode() const { return mpHead->next; }
  Node* LastNode() { return mpHead->prev; }
  const Node* LastNode() const { return mpHead->prev; }
  Node* Head() { return mpHead; }
  const Node* Head() const { return mpHead; }
  static Node* NextNode(Node& pnode) { return pnode.next; }
  static const Node* NextNode(const Node& pnode) { return pnode.next; }
  static Node* PrevNode(Node& pnode) { return pnode.prev; }
  static const Node* PrevNode(const Node& pnode) { return pnode.prev; }

  // Counted by walking the list.
  std::uint32_t GetNodeCount() const {
    std::uint32_t count = 0;
    for (const Node* n = mpHead->next; n != mpHead; n = n->next) {
      if (n == nullptr) throw std::logic_error("QvDoubleLinkList.GetNodeCount: broken link");
      ++count;
    }
    return count;
  }

  // Unlinks every node from the front, leaving each with null links.
  void Destroy() {
    while (!Empty()) {
      Node* first = mpHead->next;
      DelNode(*first);
      if (mpHead->next == first) throw std::logic_error("QvDoubleLinkList.Destroy: broken link");
    }
  }

 private:
  void _addNode(Node& pnew, Node& prev, Node& next) {
    next.prev = &pnew;
    pnew.next = &next;
    pnew.prev = &prev;
    prev.next = &pnew;
  }
  static void _delNode(Node* prev, Node* next) {
    if (prev != nullptr && next != nullptr) {
      next->prev = prev;
      prev->next = next;
    }
  }

  Node mHead;
  Node* const mpHead = &mHead;
};

}  // namespace Tarsk
