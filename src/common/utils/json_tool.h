#pragma once
// A JSON front whose operations do nothing: SerializeObject gives "", DeserializeObject gives T's
// default. Member templates cannot be virtual, so a derived tool gives them a body by declaring
// its own SerializeObject / DeserializeObject, used through the derived type.
#include <string>

namespace Tarsk {

class JsonTool {
 public:
  virtual ~JsonTool() = default;
  template <class T>
  std::string SerializeObject(const T& /*obj*/) {
    return std::string();
  }
  template <class T>
  T DeserializeObject(const std::string& /*js_str*/) {
    return T{};
  }
};

}  // namespace Tarsk
