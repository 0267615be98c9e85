/*
 * Checks the intrusive list by linking caller-owned nodes, changing the list, and reading the
 * values back. Most checks of order go through one helper that walks the ring forwards and
 * backwards, so a wrong prev link fails a test even when the next links are right. Other checks
 * look at a node's raw links after it leaves a list, since some operations null them and others
 * leave them as they were.
 */
#include "common/timer/qv_double_link_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using List = Tarsk::QvDoubleLinkList<int>;
using Node = Tarsk::QvDoubleLinkNode<int>;

std::vector<int> Values(const List& list) {
  std::vector<int> out;
  for (const Node* n = list.FirstNode(); n != list.Head(); n = n->next) out.push_back(n->Obj);
  // prev is the exact reverse of next
  std::vector<int> back;
  for (const Node* n = list.LastNode(); n != list.Head(); n = n->prev) back.insert(back.begin(), n->Obj);
  // EXPECT, not ASSERT: the fatal form returns without a value and does not compile in a function
  // that returns one.
  EXPECT_EQ(out, back);
  return out;
}

struct Nodes {
  // Sized once, with the elements built in place: nodes can be neither copied nor moved, and
  // linked neighbours hold their addresses, so the vector must not grow.
  explicit Nodes(std::initializer_list<int> values) : nodes(values.size()) {
    int i = 0;
    for (int v : values) nodes[static_cast<std::size_t>(i++)].Obj = v;
  }
  Node& operator[](std::size_t i) { return nodes[i]; }
  std::vector<Node> nodes;
};

TEST(QvDoubleLinkListTest, NewListAndNodeAreEmpty) {
  List list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.GetNodeCount(), 0u);
  EXPECT_EQ(list.FirstNode(), list.Head());
  EXPECT_EQ(list.LastNode(), list.Head());
  Node n;
  EXPECT_EQ(n.next, nullptr);
  EXPECT_EQ(n.prev, nullptr);
  EXPECT_EQ(n.Obj, 0);
}

TEST(QvDoubleLinkListTest, AddFrontAndBackAndDelete) {
  List list;
  Nodes n{1, 2, 3};
  // The middle value goes in first, so the list reads 2, then 1 2, then 1 2 3, and both insertion
  // ends are exercised.
  list.AddTailNode(n[1]);
  list.AddNode(n[0]);
  list.AddTailNode(n[2]);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.GetNodeCount(), 3u);
  EXPECT_TRUE(list.IsLast(n[2]));
  EXPECT_FALSE(list.IsLast(n[1]));
  EXPECT_EQ(List::NextNode(n[0]), &n[1]);
  EXPECT_EQ(List::PrevNode(n[0]), list.Head());

  List::DelNode(n[1]);
  EXPECT_EQ(n[1].next, nullptr);
  EXPECT_EQ(n[1].prev, nullptr);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  List::DelNode(n[1]);  // in no list: nothing happens
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
}

TEST(QvDoubleLinkListTest, ReplaceNodeKeepsOldLinksAndRejectsUnlinkedOld) {
  List list;
  Nodes n{1, 2, 3, 9};
  for (int i = 0; i < 3; ++i) list.AddTailNode(n[static_cast<std::size_t>(i)]);
  list.ReplaceNode(n[1], n[3]);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 9, 3}));
  // The neighbours now point at the node holding 9, but the replaced node still points at them;
  // calling DelNode on it would relink them around the new node.
  EXPECT_EQ(n[1].next, &n[2]);
  EXPECT_EQ(n[1].prev, &n[0]);
  Node loose;
  EXPECT_THROW(list.ReplaceNode(loose, n[1]), std::logic_error);
}

TEST(QvDoubleLinkListTest, AddListAndAddTailListMoveAllNodesInOrder) {
  struct Case {
    bool tail;
    std::vector<int> expected;
  };
  for (const Case& c : {Case{false, {3, 4, 1, 2}}, Case{true, {1, 2, 3, 4}}}) {
    List a, b;
    Nodes n{1, 2, 3, 4};
    a.AddTailNode(n[0]);
    a.AddTailNode(n[1]);
    b.AddTailNode(n[2]);
    b.AddTailNode(n[3]);
    if (c.tail) a.AddTailList(b); else a.AddList(b);
    EXPECT_EQ(Values(a), c.expected);
    EXPECT_TRUE(b.Empty());

    // an empty list changes neither list
    List empty;
    if (c.tail) a.AddTailList(empty); else a.AddList(empty);
    EXPECT_EQ(Values(a), c.expected);
    EXPECT_TRUE(empty.Empty());
    // into an empty receiver
    List fresh;
    // With no nodes in the receiver, the splice point is its own sentinel, so both ends of the
    // moved chain must join to it.
    if (c.tail) fresh.AddTailList(a); else fresh.AddList(a);
    EXPECT_EQ(Values(fresh), c.expected);
    EXPECT_TRUE(a.Empty());
  }
}

TEST(QvDoubleLinkListTest, MoveListOnlyReplacesANonEmptyTarget) {
  List from, into;
  Nodes n{1, 2, 7};
  from.AddTailNode(n[0]);
  from.AddTailNode(n[1]);
  from.MoveList(into);  // target empty: nothing happens
  EXPECT_EQ(Values(from), (std::vector<int>{1, 2}));
  EXPECT_TRUE(into.Empty());

  into.AddTailNode(n[2]);
  // The node holding 7 is dropped, not unlinked: its own links still point at the target's
  // sentinel.
  from.MoveList(into);
  EXPECT_EQ(Values(into), (std::vector<int>{1, 2}));
  EXPECT_TRUE(from.Empty());

  // from an empty list into a list with nodes: the target ends empty
  List empty;
  // The target is reset before the source is tested for emptiness, so its two nodes are dropped
  // though none replace them.
  empty.MoveList(into);
  EXPECT_TRUE(into.Empty());
}

TEST(QvDoubleLinkListTest, InitForgetsAndDestroyUnlinksEveryNode) {
  List list;
  Nodes n{1, 2, 3};
  for (int i = 0; i < 3; ++i) list.AddTailNode(n[static_cast<std::size_t>(i)]);
  list.Destroy();
  EXPECT_TRUE(list.Empty());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(n[static_cast<std::size_t>(i)].next, nullptr);
    EXPECT_EQ(n[static_cast<std::size_t>(i)].prev, nullptr);
  }
  list.AddTailNode(n[0]);
  list.Init();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(n[0].next, list.Head());  // keeps its own links
}

TEST(QvDoubleLinkListTest, TheSentinelCannotBeUnlinked) {
  for (int count : {0, 2}) {
    List list;
    Nodes n{1, 2};
    for (int i = 0; i < count; ++i) list.AddTailNode(n[static_cast<std::size_t>(i)]);
    // The refusal comes before any link changes, so the insertion below still finds an intact
    // ring: 7 alone, or 7 1 2.
    EXPECT_THROW(List::DelNode(*list.Head()), std::invalid_argument);
    Node extra;
    extra.Obj = 7;
    list.AddNode(extra);
    EXPECT_EQ(Values(list), count == 0 ? std::vector<int>{7} : (std::vector<int>{7, 1, 2}));
  }
}

}  // namespace
