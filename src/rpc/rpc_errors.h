#pragma once
// Errors that every RPC transport raises into the calls it carries.
#include <stdexcept>

namespace Tarsk {

// A call that can no longer be answered: its connection closed, its transport was dropped, or its
// socket component is gone.
class RpcConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call refused before anything was sent: every ticket of its transport (1..65535) is pending.
class RpcCallTableFullError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Tarsk
