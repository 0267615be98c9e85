/*
 * Checks the cutting of qualified names, both through real types and on plain strings, and that
 * static and dynamic lookup agree.
 */
#include "engine/simple_name.h"

#include <gtest/gtest.h>

namespace Outer::Inner {
struct Plain {};
struct Holder {
  struct Nested {};
};
template <class T>
struct Box {};
struct Base {
  // The virtual destructor makes Base polymorphic, so typeid on a Base reference yields the
  // dynamic type.
  virtual ~Base() = default;
};
struct Derived : Base {};
}  // namespace Outer::Inner

struct GlobalType {};

namespace {
struct InAnonymous {};
}  // namespace

TEST(SimpleNameTest, CutsToTheLastSegment) {
  using namespace Outer::Inner;
  EXPECT_EQ(Engine::SimpleName<Plain>(), "Plain");
  EXPECT_EQ(Engine::SimpleName<Holder::Nested>(), "Nested");
  EXPECT_EQ(Engine::SimpleName<GlobalType>(), "GlobalType");
  EXPECT_EQ(Engine::SimpleName<InAnonymous>(), "InAnonymous");
  // Just the outer name is cut; template arguments keep their full qualification.
  EXPECT_EQ(Engine::SimpleName<Box<Holder::Nested>>(), "Box<Outer::Inner::Holder::Nested>");
  EXPECT_EQ(Engine::SimpleName<int>(), "int");
  EXPECT_EQ(Engine::SimpleName<void (*)(Holder::Nested)>(), "void (*)(Outer::Inner::Holder::Nested)");
}

TEST(SimpleNameTest, StaticAndDynamicNamesAgree) {
  Outer::Inner::Derived d;
  const Outer::Inner::Base& b = d;
  EXPECT_EQ(Engine::SimpleName(typeid(b)), Engine::SimpleName<Outer::Inner::Derived>());
  // Equal addresses show that both forms return the same cached string, not merely equal text.
  EXPECT_EQ(&Engine::SimpleName(typeid(b)), &Engine::SimpleName<Outer::Inner::Derived>());
}

TEST(SimpleNameTest, CutIgnoresSeparatorsInsideTemplateAndFunctionArguments) {
  // Covers nested brackets, a segment after a closing bracket, and parentheses that belong to a
  // name or a parameter list.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A::B::C", "C"},
      {"C", "C"},
      {"A::Box<B::C, D::E>", "Box<B::C, D::E>"},
      {"A::Box<B::Inner<C::D>>::Nested", "Nested"},
      {"(anonymous namespace)::X", "X"},
      {"void (*)(A::B, C::D)", "void (*)(A::B, C::D)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Engine::CutToSimpleName(c.in), c.out) << c.in;
}
