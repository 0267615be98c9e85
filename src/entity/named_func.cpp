/*
 * Decides by exact type identity, before a call runs, whether its result could become a number or
 * text for the caller.
 */
#include "entity/named_func.h"

#include <string>
#include <string_view>

namespace Tarsk::detail {

bool IsArithmeticType(const std::type_info& t) {
  // Must match the list in ArithmeticFrom: a type accepted only here would reach the store step
  // with nothing converted.
  for (const std::type_info* a :
       {&typeid(bool), &typeid(char), &typeid(signed char), &typeid(unsigned char), &typeid(short),
        &typeid(unsigned short), &typeid(int), &typeid(unsigned), &typeid(long), &typeid(unsigned long),
        &typeid(long long), &typeid(unsigned long long), &typeid(float), &typeid(double), &typeid(long double)})
    if (t == *a) return true;
  return false;
}

bool IsTextType(const std::type_info& t) {
  return t == typeid(std::string) || t == typeid(std::string_view) || t == typeid(const char*) || t == typeid(char*);
}

}  // namespace Tarsk::detail
