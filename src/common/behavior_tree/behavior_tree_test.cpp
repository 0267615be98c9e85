/*
 * Checks behavior-tree nodes by what they return and which children they run on each tick. Most
 * node kinds go through one table: a row gives a factory, the children's scripts, the expected
 * results and the expected trace, and a single test builds and ticks a fresh tree for each row.
 * Scripted children write their names into a shared string, so skipped, repeated and resumed
 * children all become visible. The later tests build nodes directly for what a row cannot express,
 * such as leaf callables, the tree's root, a child with two parents, very long child lists, timer
 * sums and random choice.
 */
#include "common/behavior_tree/behavior_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tarsk {
namespace {

using Code = BehaviorReturnCode;

constexpr Code kOther = static_cast<Code>(7);

// Turns a code into the alphabet of Case::results. 'O' is a real expectation in the
// DecoratorCounter and DecoratorRandom rows, which pass a foreign code through; in the other rows
// it would show up as a mismatch.
char Letter(Code c) {
  switch (c) {
    case Code::Failure: return 'F';
    case Code::Success: return 'S';
    case Code::Running: return 'R';
    default: return 'O';
  }
}

// A child that plays a script, one letter per call (cycling): F S R, O (a code outside the three),
// X (throws an int), E (throws std::runtime_error). Each call writes its name into the trace.
class Scripted : public BehaviorComponent {
 public:
  Scripted(BehaviorTree& tree, char name, std::string script, std::string* trace)
      : BehaviorComponent(tree), name_(name), script_(std::move(script)), trace_(trace) {}
  Code Behave() override {
    // The counter advances per call, not per tick, so a child that is skipped keeps its place:
    // "RS" gives R, S, R on its first three runs, whatever ticks they fall in. The script must not
    // be empty, or the modulo divides by zero.
    char step = script_[calls_++ % script_.size()];
    *trace_ += name_;
    // The name is already in the trace at this point, so a child that throws still counts as run:
    // {"X", "S"} under a Selector leaves "ab".
    switch (step) {
      case 'F': return Store(Code::Failure);
      case 'S': return Store(Code::Success);
      case 'R': return Store(Code::Running);
      case 'O': return Store(kOther);
      // An int is not a std::exception, so a node that caught only that type would let this
      // escape; 'E' covers the ordinary case.
      case 'X': throw 42;
      default: throw std::runtime_error("scripted");
    }
  }

 private:
  char name_;
  std::string script_;
  // Not owned and shared by all children of a row; the string must outlive them.
  std::string* trace_;
  std::size_t calls_ = 0;
};

using Factory = BehaviorNode (*)(BehaviorTree&, BehaviorNodes);

// One row of the table. The node name serves only as a label in failure messages.
struct Case {
  const char* node;
  // A plain function pointer cannot capture, so fixed arguments such as a count or a timer step
  // are built into separate named factories.
  Factory make;
  std::vector<std::string> children;  // scripts of children a, b, c...
  // The length also sets how many times the node is ticked.
  std::string results;                // one letter per tick
  // Holds one bar fewer than there are ticks. A tick that runs no child leaves an empty field, so
  // "|" means two ticks without a child and "" means one.
  std::string ran;                    // children run per tick, ticks separated by '|'
};

// Fits any node type constructible from a tree and a child list; each instantiation has the
// Factory signature.
template <class T>
BehaviorNode Composite(BehaviorTree& t, BehaviorNodes c) { return std::make_shared<T>(t, std::move(c)); }
// The single-child factories use at(0), which throws if a row lists no child, instead of reading
// past the end.
BehaviorNode Counter2(BehaviorTree& t, BehaviorNodes c) { return std::make_shared<DecoratorCounter>(t, 2, c.at(0)); }
BehaviorNode Counter0(BehaviorTree& t, BehaviorNodes c) { return std::make_shared<DecoratorCounter>(t, 0, c.at(0)); }
BehaviorNode Inverter(BehaviorTree& t, BehaviorNodes c) { return std::make_shared<DecoratorInverter>(t, c.at(0)); }
// The draw equals the probability, which pins the boundary as inclusive; the 0.6 of the next
// factory lies just on the other side.
BehaviorNode RandomAlways(BehaviorTree& t, BehaviorNodes c) {
  return std::make_shared<DecoratorRandom>(t, 0.5f, [] { return 0.5f; }, c.at(0));
}
BehaviorNode RandomNever(BehaviorTree& t, BehaviorNodes c) {
  return std::make_shared<DecoratorRandom>(t, 0.5f, [] { return 0.6f; }, c.at(0));
}
// Three ticks sum to 40, 80, 120. The row's second run also takes three ticks, which shows that
// the surplus 20 is dropped: carried over, the sum would be 60 and then 100, and the child would
// run one tick early.
BehaviorNode Timer40of100(BehaviorTree& t, BehaviorNodes c) {
  return std::make_shared<DecoratorTimer>(t, [] { return 40; }, 100, c.at(0));
}
BehaviorNode Root1(BehaviorTree& t, BehaviorNodes c) {
  return std::make_shared<RootSelector>(t, [] { return 1; }, std::move(c));
}
BehaviorNode Root5(BehaviorTree& t, BehaviorNodes c) {
  return std::make_shared<RootSelector>(t, [] { return 5; }, std::move(c));
}

// Reading a row: PartialSelector with {"F", "RS"} runs a, which fails, so the node moves on and
// reports Running; b is Running and is kept; b succeeds and ends the pass, so the fourth tick
// starts again at a. With three failing children the final Failure takes a tick of its own that
// runs no child, hence the empty field after c.
const Case kCases[] = {
    // Selector: Success or Running ends the walk; Failure, other and throws move on.
    {"Selector", Composite<Selector>, {"X", "S"}, "S", "ab"},
    {"Selector", Composite<Selector>, {"E", "O", "R"}, "R", "abc"},
    {"Selector", Composite<Selector>, {"F", "O", "X"}, "F", "abc"},
    {"Selector", Composite<Selector>, {}, "F", ""},
    // Sequence: every child every tick; Failure ends with Failure, other with Success.
    {"Sequence", Composite<Sequence>, {"R", "F"}, "F", "ab"},
    {"Sequence", Composite<Sequence>, {"R", "S"}, "RR", "ab|ab"},
    {"Sequence", Composite<Sequence>, {"S", "O", "F"}, "S", "ab"},
    {"Sequence", Composite<Sequence>, {"S", "X", "S"}, "F", "ab"},
    {"Sequence", Composite<Sequence>, {}, "S", ""},
    // PartialSelector: one child per tick.
    {"PartialSelector", Composite<PartialSelector>, {"F", "F", "F"}, "RRRFRRRF", "a|b|c||a|b|c|"},
    {"PartialSelector", Composite<PartialSelector>, {"F", "RS"}, "RRSRRS", "a|b|b|a|b|b"},
    {"PartialSelector", Composite<PartialSelector>, {"O", "X", "S"}, "FFS", "a|b|c"},
    {"PartialSelector", Composite<PartialSelector>, {}, "FF", "|"},
    // PartialSequence.
    {"PartialSequence", Composite<PartialSequence>, {"S", "S", "S"}, "RRRS", "a|b|c|"},
    {"PartialSequence", Composite<PartialSequence>, {"S", "RF"}, "RRFRR", "a|b|b|a|b"},
    {"PartialSequence", Composite<PartialSequence>, {"S", "X"}, "RFR", "a|b|a"},
    {"PartialSequence", Composite<PartialSequence>, {"S", "O"}, "RFR", "a|b|a"},
    {"PartialSequence", Composite<PartialSequence>, {}, "SS", "|"},
    // StatefulSelector: resumes at the running child.
    {"StatefulSelector", Composite<StatefulSelector>, {"F", "RS", "S"}, "RSR", "ab|b|ab"},
    {"StatefulSelector", Composite<StatefulSelector>, {"X", "O", "F"}, "FF", "abc|abc"},
    {"StatefulSelector", Composite<StatefulSelector>, {"F", "E", "S"}, "S", "abc"},
    // StatefulSequence.
    {"StatefulSequence", Composite<StatefulSequence>, {"S", "RS"}, "RSR", "ab|b|ab"},
    {"StatefulSequence", Composite<StatefulSequence>, {"S", "RF", "S"}, "RFR", "ab|b|ab"},
    {"StatefulSequence", Composite<StatefulSequence>, {"S", "X", "S"}, "FF", "ab|ab"},
    {"StatefulSequence", Composite<StatefulSequence>, {"S", "O", "S"}, "SS", "ab|ab"},
    {"StatefulSequence", Composite<StatefulSequence>, {}, "S", ""},
    // RandomSelector with one child: always that child; other and throws give Failure.
    {"RandomSelector", Composite<RandomSelector>, {"SROXF"}, "SRFFF", "a|a|a|a|a"},
    {"RandomSelector", Composite<RandomSelector>, {}, "F", ""},
    // RootSelector: index 1; other becomes Running; an index outside the children gives Failure.
    {"RootSelector", Root1, {"S", "SFROX"}, "SFRRF", "b|b|b|b|b"},
    {"RootSelector", Root5, {"S", "S"}, "F", ""},
    // DecoratorCounter: the child runs on every third tick, its result unchanged.
    {"DecoratorCounter", Counter2, {"SOX"}, "RRSRRORRF", "||a|||a|||a"},
    {"DecoratorCounter", Counter0, {"FR"}, "FRF", "a|a|a"},
    // DecoratorInverter: other and throws give Success.
    {"DecoratorInverter", Inverter, {"FSROXE"}, "SFRSSS", "a|a|a|a|a|a"},
    // DecoratorRandom: run when the draw is at most the probability, else Running.
    {"DecoratorRandom", RandomAlways, {"FSOX"}, "FSOF", "a|a|a|a"},
    {"DecoratorRandom", RandomNever, {"F"}, "RR", "|"},
    // DecoratorTimer: 40 per tick against 100: the child runs on the third tick (120), then from 0.
    {"DecoratorTimer", Timer40of100, {"SX"}, "RRSRRF", "||a|||a"},
};

// Formats scripts for failure messages: {"F", "RS"} becomes "[F][RS]".
std::string Show(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "[" + x + "]";
  return s;
}

TEST(BehaviorTreeTest, EveryNodeFollowsItsTableOfScriptedChildren) {
  for (const Case& c : kCases) {
    // Tree, trace and children are new for each row, so neither script positions nor a node's
    // saved position leak into the next one.
    BehaviorTree tree;
    std::string trace;
    BehaviorNodes children;
    for (std::size_t i = 0; i < c.children.size(); ++i)
      children.push_back(std::make_shared<Scripted>(tree, static_cast<char>('a' + i), c.children[i], &trace));
    BehaviorNode node = c.make(tree, children);
    std::string results, ran;
    for (std::size_t tick = 0; tick < c.results.size(); ++tick) {
      if (tick) ran += '|';
      trace.clear();
      Code r = node->Behave();
      // The stored code must match the returned one on each tick, foreign codes included.
      EXPECT_EQ(node->ReturnCode, r);
      results += Letter(r);
      ran += trace;
    }
    // Compared after the last tick, so a failure prints the whole history; EXPECT lets the
    // remaining rows run.
    EXPECT_EQ(results, c.results) << c.node << " " << Show(c.children);
    EXPECT_EQ(ran, c.ran) << c.node << " " << Show(c.children);
  }
}

TEST(BehaviorTreeTest, LeavesMapTheirCallables) {
  BehaviorTree tree;
  struct Row {
    std::function<Code(BehaviorTree&, BehaviorParams&)> f;
    Code want;
  };
  const Row rows[] = {
      {[](BehaviorTree&, BehaviorParams&) { return Code::Running; }, Code::Running},
      {[](BehaviorTree&, BehaviorParams&) { return Code::Success; }, Code::Success},
      {[](BehaviorTree&, BehaviorParams&) { return kOther; }, Code::Failure},
      {[](BehaviorTree&, BehaviorParams&) -> Code { throw 1; }, Code::Failure},
      {nullptr, Code::Failure},
  };
  // Only Running and Success pass through. A foreign code, a thrown int and an empty
  // std::function, which throws when called, all have to end as Failure.
  for (const Row& row : rows) {
    Action1 a(tree, row.f);
    EXPECT_EQ(a.Behave(), row.want);
    EXPECT_EQ(a.ReturnCode, row.want);
  }
  // The callable sees its tree and the parameter list.
  Action1 sum(tree, [](BehaviorTree& t, BehaviorParams& p) {
    t.GetBlackboard().setData("sum", std::any_cast<int>(p.at(0)) + std::any_cast<int>(p.at(1)));
    return Code::Success;
  }, {2, 3});
  EXPECT_EQ(sum.Behave(), Code::Success);
  EXPECT_EQ(std::any_cast<int>(tree.GetBlackboard().getData("sum")), 5);
  // The call must leave the parameter list in place, so that the action can be ticked again.
  EXPECT_EQ(sum.mListParam.size(), 2u);
  // Action2 needs no callable and succeeds, which is why other tests use it as a filler child.
  EXPECT_EQ(Action2(tree).Behave(), Code::Success);
  EXPECT_EQ(Conditional(tree, [](BehaviorTree&, BehaviorParams&) { return true; }).Behave(), Code::Success);
  EXPECT_EQ(Conditional(tree, [](BehaviorTree&, BehaviorParams&) { return false; }).Behave(), Code::Failure);
  EXPECT_EQ(Conditional(tree, [](BehaviorTree&, BehaviorParams&) -> bool { throw std::runtime_error("x"); }).Behave(),
            Code::Failure);
  // An absent child is a failing child: the inverter turns it into Success.
  EXPECT_EQ(DecoratorInverter(tree, nullptr).Behave(), Code::Success);
}

TEST(BehaviorTreeTest, TreeMapsItsRootAndSetRootWrapsANode) {
  BehaviorTree tree;
  EXPECT_EQ(tree.Behave(), Code::Failure);  // no root
  std::string trace;
  auto child = std::make_shared<Scripted>(tree, 'a', "SFROX", &trace);
  tree.setRoot(child);
  std::string results;
  // The script S F R O X comes back as S F R R F: the foreign code turns into Running and the
  // throw into Failure, as in the RootSelector row.
  for (int i = 0; i < 5; ++i) results += Letter(tree.Behave());
  EXPECT_EQ(tree.ReturnCode, Code::Failure);
  EXPECT_EQ(results, "SFRRF");
  EXPECT_EQ(trace, "aaaaa");
  // A root picking its branch per tick; a throwing index gives Failure.
  int pick = 0;
  // The lambda captures pick by reference, so changing it between ticks redirects the same root: 0
  // reaches Action2, 1 reaches the failing child, and a negative value throws.
  auto root = std::make_shared<RootSelector>(tree, [&] {
    if (pick < 0) throw 0;
    return pick;
  }, BehaviorNodes{std::make_shared<Action2>(tree), std::make_shared<Scripted>(tree, 'b', "F", &trace)});
  tree.setRoot(root);
  EXPECT_EQ(tree.Behave(), Code::Success);
  pick = 1;
  EXPECT_EQ(tree.Behave(), Code::Failure);
  pick = -1;
  EXPECT_EQ(tree.Behave(), Code::Failure);
}

TEST(BehaviorTreeTest, SharedChildUnderTwoParentsKeepsOneReturnCode) {
  BehaviorTree tree;
  std::string trace;
  // The script position and ReturnCode live in the child, not in its parents. The call through a
  // takes S and the one through b takes F, so the child ends on Failure although both parents
  // report Success.
  auto shared = std::make_shared<Scripted>(tree, 's', "SF", &trace);
  Sequence a(tree, {shared});
  DecoratorInverter b(tree, shared);
  EXPECT_EQ(a.Behave(), Code::Success);
  EXPECT_EQ(b.Behave(), Code::Success);  // child failed
  EXPECT_EQ(shared->ReturnCode, Code::Failure);
  EXPECT_EQ(trace, "ss");
}

TEST(BehaviorTreeTest, PartialCompositesPastInt16Positions) {
  // More than 32,767 children: the position must not wrap.
  constexpr std::size_t kN = 40000;
  BehaviorTree tree;
  // All 40,000 entries point to one node, which keeps the list cheap to build.
  BehaviorNodes succeed(kN, std::make_shared<Action2>(tree));
  PartialSequence seq(tree, succeed);
  // ASSERT stops at the first wrong tick; EXPECT could log thousands of failures.
  for (std::size_t i = 0; i < kN; ++i) ASSERT_EQ(seq.Behave(), Code::Running) << i;
  // The call after the last child ends the pass and puts the position back to 0.
  EXPECT_EQ(seq.Behave(), Code::Success);
  EXPECT_EQ(seq._sequence, 0u);

  auto fail = std::make_shared<Conditional>(tree, [](BehaviorTree&, BehaviorParams&) { return false; });
  PartialSelector sel(tree, BehaviorNodes(kN, fail));
  for (std::size_t i = 0; i < kN; ++i) ASSERT_EQ(sel.Behave(), Code::Running) << i;
  EXPECT_EQ(sel.Behave(), Code::Failure);
}

TEST(BehaviorTreeTest, TimerSumSaturatesInsteadOfOverflowing) {
  BehaviorTree tree;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  DecoratorTimer up(tree, [] { return 1 << 30; }, kMax, std::make_shared<Action2>(tree));
  EXPECT_EQ(up.Behave(), Code::Running);
  EXPECT_EQ(up.Behave(), Code::Success);  // 2^31 saturates at the maximum, which reaches the wait
  EXPECT_EQ(up.mTimeElapsed, 0);
  // The step is -1,073,741,825, so two of them fall 2 below the int32 minimum. From the second
  // tick on the sum must stay at that minimum, and the wait of 0 is never reached.
  DecoratorTimer down(tree, [] { return std::numeric_limits<std::int32_t>::min() / 2 - 1; }, 0,
                      std::make_shared<Action2>(tree));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(down.Behave(), Code::Running);
  EXPECT_EQ(down.mTimeElapsed, std::numeric_limits<std::int32_t>::min());
}

TEST(BehaviorTreeTest, TimerKeepsItsSumWhenTheElapsedCallableThrows) {
  BehaviorTree tree;
  int calls = 0;
  // Adds 60, throws, then adds 60 again: the failed tick must neither clear nor change the sum, so
  // the third tick reaches 120 and runs the child.
  DecoratorTimer timer(tree, [&]() -> std::int32_t {
    if (++calls == 2) throw std::runtime_error("clock");
    return 60;
  }, 100, std::make_shared<Action2>(tree));
  EXPECT_EQ(timer.Behave(), Code::Running);
  EXPECT_EQ(timer.Behave(), Code::Failure);
  EXPECT_EQ(timer.mTimeElapsed, 60);
  EXPECT_EQ(timer.Behave(), Code::Success);  // 120
}

TEST(BehaviorTreeTest, RandomSelectorChoosesEachOfThreeAboutAThird) {
  BehaviorTree tree;
  std::string trace;
  BehaviorNodes kids;
  for (char n : {'a', 'b', 'c'}) kids.push_back(std::make_shared<Scripted>(tree, n, "S", &trace));
  // The fixed seed makes the counts repeatable, so the statistical bound below cannot fail by
  // chance from run to run.
  RandomSelector sel(tree, kids, 12345);
  constexpr int kTicks = 30000;
  for (int i = 0; i < kTicks; ++i) ASSERT_EQ(sel.Behave(), Code::Success);
  std::array<int, 3> count{};
  for (char ch : trace) ++count[static_cast<std::size_t>(ch - 'a')];
  double chi2 = 0, expect = kTicks / 3.0;
  // With 10,000 expected per child, counts of 10,100, 9,950 and 9,950 give 1 + 0.25 + 0.25 = 1.5,
  // far below the limit.
  for (int n : count) chi2 += (n - expect) * (n - expect) / expect;
  EXPECT_LT(chi2, 13.8) << count[0] << " " << count[1] << " " << count[2];  // 2 dof, p = 0.001
  // No seed is passed here, so only the result is checked, which is the same for each child.
  RandomSelector clock_seeded(tree, kids);
  EXPECT_EQ(clock_seeded.Behave(), Code::Success);
}

TEST(BehaviorTreeTest, BlackboardStoresReplacesAndAnswersAbsent) {
  BehaviorTree tree;
  Blackboard& bb = tree.GetBlackboard();
  EXPECT_FALSE(bb.hasData("k"));
  EXPECT_FALSE(bb.getData("k").has_value());
  bb.setData("k", 1);
  // Replaces the int with another type; if the old value survived, the any_cast below would throw.
  bb.setData("k", std::string("two"));
  EXPECT_TRUE(bb.hasData("k"));
  EXPECT_EQ(std::any_cast<std::string>(bb.getData("k")), "two");
}

}  // namespace
}  // namespace Tarsk
