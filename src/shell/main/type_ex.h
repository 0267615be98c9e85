#pragma once
// TypeEx::GetDelegate: binds a named operation of a module type as a callable of signature Sig,
// failing softly: a missing operation logs "Method [name] Not Exsit", one of another signature
// "Method [name] Delegate Type Error" (both warnings) and yields an empty callable. Two
// operations of the same name are an error that reaches the caller (Platform::BindError).
#include <functional>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "platform/module/module.h"

namespace Tarsk {

struct TypeEx {
  template <class Sig>
  static std::function<Sig> GetDelegate(const Platform::Module& module, const Platform::TypeRecord& type,
                                        std::string_view method) {
    try {
      return module.Bind<Sig>(type, method);
    } catch (const Platform::BindError& e) {
      if (e.Failure() == Platform::BindFailure::NotFound) {
        Engine::Debug::LogWarning("Method [" + std::string(method) + "] Not Exsit");
        return {};
      }
      if (e.Failure() == Platform::BindFailure::SignatureMismatch) {
        Engine::Debug::LogWarning("Method [" + std::string(method) + "] Delegate Type Error");
        return {};
      }
      throw;
    }
  }
};

}  // namespace Tarsk
