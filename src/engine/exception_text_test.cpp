/*
 * Runs one table of throws, a standard exception, a derived one, an int and a null pointer,
 * through the conversion and checks its three texts.
 */
#include "engine/exception_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Lives in an unnamed namespace, so the expected "GameFault" shows that the scope is stripped from
// the type name.
struct GameFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(ExceptionTextTest, TypeAndMessageOfEveryKindOfThrow) {
  struct Case {
    std::exception_ptr error;
    std::string type, message, full;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::runtime_error("lost")), "runtime_error", "lost", "runtime_error: lost"},
      {std::make_exception_ptr(GameFault("boom")), "GameFault", "boom", "GameFault: boom"},
      {std::make_exception_ptr(42), "", "unknown exception", "unknown exception"},
      {nullptr, "", "(no exception)", "(no exception)"},
  };
  for (const Case& c : cases) {
    const Engine::ExceptionText text = Engine::DescribeException(c.error);
    EXPECT_EQ(text.Type, c.type);
    EXPECT_EQ(text.Message, c.message);
    EXPECT_EQ(text.Full(), c.full);
  }
}

}  // namespace
