/*
 * Turns a held exception into text by throwing it again and letting the catch clauses sort it.
 */
#include "engine/exception_text.h"

#include <typeinfo>

#include "engine/simple_name.h"

namespace Engine {

std::string ExceptionText::Full() const { return Type.empty() ? Message : Type + ": " + Message; }

ExceptionText DescribeException(const std::exception_ptr& e) {
  // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try
  // block.
  if (!e) return {{}, "(no exception)"};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return {SimpleName(typeid(ex)), ex.what()};
  } catch (...) {
    return {{}, "unknown exception"};
  }
}

}  // namespace Engine
