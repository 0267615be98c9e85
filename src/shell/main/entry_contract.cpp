/*
 * Searches in insertion order, so the first of two equal keys wins.
 */
#include "shell/main/entry_contract.h"

namespace Tarsk {

const std::optional<std::string>* FindCreateParam(const CreateParamMap& params, std::string_view key) {
  for (const auto& [k, v] : params)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace Tarsk
