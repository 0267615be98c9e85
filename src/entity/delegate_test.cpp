/*
 * Checks Delegate from the outside: which delegates compare equal, what a call reaches, and how
 * long a bound object lives. The identity test runs a table of pairs through both operand orders
 * and compares hashes for equal pairs. The others call delegates and watch the effect through a
 * counter, a weak_ptr or a captured local. Copies matter throughout, since a copy keeps the
 * identity and must act on the same state as its source.
 */
#include "entity/delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarsk {
namespace {

int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }

// Does not derive from std::enable_shared_from_this, so a delegate made from a raw Counter pointer
// is unchecked and the test must keep the object alive.
struct Counter {
  int Add(int x) { return total += x; }
  int Sub(int x) { return total -= x; }
  int Peek(int) const { return total; }
  int total = 0;
};

using IntFn = Delegate<int(int)>;

TEST(DelegateTest, IdentityTable) {
  Counter a, b;
  auto shared = std::make_shared<Counter>();
  auto lambda = [](int x) { return x + 1; };
  IntFn from_lambda = lambda;
  IntFn copy_of_lambda = from_lambda;
  struct Case {
    const char* what;
    IntFn left, right;
    bool equal;
  };
  // Equality looks at identity alone. Keyed delegates match on owner and key although their
  // callables differ, and a shared_ptr binding matches a raw one because ownership is not part of
  // the identity.
  const std::vector<Case> cases = {
      {"same member, same object", IntFn(&a, &Counter::Add), IntFn(&a, &Counter::Add), true},
      {"same member, other object", IntFn(&a, &Counter::Add), IntFn(&b, &Counter::Add), false},
      {"other member, same object", IntFn(&a, &Counter::Add), IntFn(&a, &Counter::Sub), false},
      {"const member", IntFn(&a, &Counter::Peek), IntFn(&a, &Counter::Peek), true},
      {"shared object and its raw pointer", IntFn(shared, &Counter::Add), IntFn(shared.get(), &Counter::Add), true},
      {"same free function", IntFn(&Twice), IntFn(Twice), true},
      {"other free function", IntFn(&Twice), IntFn(&Thrice), false},
      {"two lambdas with the same body", IntFn([](int x) { return x; }), IntFn([](int x) { return x; }), false},
      {"one lambda variable converted twice", IntFn(lambda), IntFn(lambda), false},
      {"the same lambda delegate (copies)", from_lambda, copy_of_lambda, true},
      {"same key and owner", IntFn::WithKey(&a, 7, lambda), IntFn::WithKey(&a, 7, [](int) { return 0; }), true},
      {"same key, other owner", IntFn::WithKey(&a, 7, lambda), IntFn::WithKey(&b, 7, lambda), false},
      {"other key", IntFn::WithKey(&a, 7, lambda), IntFn::WithKey(&a, 8, lambda), false},
      {"key against member", IntFn::WithKey(&a, 7, lambda), IntFn(&a, &Counter::Add), false},
      {"two empty delegates", IntFn(), IntFn(nullptr), true},
      {"empty against function", IntFn(), IntFn(&Twice), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.what;
    EXPECT_EQ(c.right == c.left, c.equal) << c.what;
    // Hashes are compared for equal pairs only, because unequal identities may collide.
    if (c.equal) {
      EXPECT_EQ(c.left.Identity().Hash(), c.right.Identity().Hash()) << c.what;
    }
  }
}

TEST(DelegateTest, CallsItsTarget) {
  Counter a;
  IntFn add(&a, &Counter::Add);
  EXPECT_EQ(add(5), 5);
  EXPECT_EQ(add(2), 7);
  EXPECT_EQ(IntFn(&Thrice)(4), 12);
  int calls = 0;
  IntFn counting = [&calls](int x) {
    ++calls;
    return x;
  };
  IntFn copy = counting;
  copy(1);
  counting(1);
  EXPECT_EQ(calls, 2);
}

TEST(DelegateTest, EmptyDelegateThrowsWhenCalled) {
  IntFn empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == nullptr);
  EXPECT_THROW(empty(1), std::bad_function_call);
  // The cast picks the function pointer constructor, not the nullptr_t one; it returns early on
  // null and leaves the delegate empty.
  IntFn null_fn(static_cast<int (*)(int)>(nullptr));
  EXPECT_FALSE(null_fn);
}

TEST(DelegateTest, SharedTargetIsKeptAlive) {
  std::weak_ptr<Counter> watch;
  IntFn add;
  {
    auto c = std::make_shared<Counter>();
    watch = c;
    add = IntFn(c, &Counter::Add);
  }
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(add(3), 3);
  // Assigning an empty delegate drops the last owning reference, so the Counter dies here.
  add = nullptr;
  EXPECT_TRUE(watch.expired());
}

TEST(DelegateTest, AcceptsCompatibleArgumentTypes) {
  struct Sink {
    void Take(const std::string& s) { last = s; }
    std::string last;
  } sink;
  // The signature passes std::string& while Take wants const std::string&; being callable with the
  // argument is enough, the types need not match.
  Delegate<void(std::string&)> take(&sink, &Sink::Take);
  std::string text = "abc";
  take(text);
  EXPECT_EQ(sink.last, "abc");
}

}  // namespace
}  // namespace Tarsk

namespace Tarsk {
namespace {

TEST(DelegateTest, CopiesShareOneState) {
  // A mutable lambda cannot be called as const, so it is held on the heap and shared by the
  // copies: counter() makes n 1, then copy() returns 2.
  Delegate<int()> counter = [n = 0]() mutable { return ++n; };
  Delegate<int()> copy = counter;
  counter();
  EXPECT_EQ(copy(), 2);
  int outside = 0;
  Delegate<int()> by_reference = [&outside] { return ++outside; };  // kept inside the delegate
  // Each copy has its own closure, but both refer to the same local, so the second call still
  // returns 2.
  Delegate<int()> second = by_reference;
  by_reference();
  EXPECT_EQ(second(), 2);
}

}  // namespace
}  // namespace Tarsk
