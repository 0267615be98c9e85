#pragma once
// The one way to turn a caught exception into text: its type's simple name and its message.
// Anything that is no std::exception reads "unknown exception" with no type; a null pointer reads
// "(no exception)".
#include <exception>
#include <string>

namespace Engine {

struct ExceptionText {
  std::string Type;     // simple class name ("runtime_error"); empty when unknown
  std::string Message;  // what()
  // "Type: Message", or the message alone when the type is unknown.
  std::string Full() const;
};

ExceptionText DescribeException(const std::exception_ptr& e);

}  // namespace Engine
