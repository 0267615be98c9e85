#pragma once
// Cancellation: a source that cancels once, the tokens it hands out, and registrations of
// callbacks on them.
//
// - Cancel() sets the flag (for good) and then runs every registered callback once, in the order
//   registered, on the cancelling thread and outside any lock. A callback registered on a token
//   that is already cancelled runs at once inside Register. If callbacks throw, the rest still run
//   and Cancel rethrows the first exception afterwards.
// - A registration unregisters its callback when disposed or destroyed; disposing it from inside
//   a callback (its own or another's) is safe. After Dispose returns, its callback is not running
//   and will not run — except when Dispose is called from inside that same callback.
// - Tokens share the source's state: they stay valid (and keep their flag) after the source is gone.
//   A default token can never be cancelled.
// - Sources, tokens and registrations may be used from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Platform {

class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
};

namespace detail {
struct CancellationState;
}

class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(CancellationRegistration&& o) noexcept;
  CancellationRegistration& operator=(CancellationRegistration&& o) noexcept;
  CancellationRegistration(const CancellationRegistration&) = delete;
  CancellationRegistration& operator=(const CancellationRegistration&) = delete;
  ~CancellationRegistration() { Dispose(); }
  void Dispose();

 private:
  friend class CancellationToken;
  CancellationRegistration(std::shared_ptr<detail::CancellationState> s, std::uint64_t id) : state_(std::move(s)), id_(id) {}
  std::shared_ptr<detail::CancellationState> state_;
  std::uint64_t id_ = 0;
};

class CancellationToken {
 public:
  CancellationToken() = default;
  // A token that can never be cancelled.
  static CancellationToken None() { return {}; }
  bool IsCancellationRequested() const;
  bool CanBeCanceled() const { return state_ != nullptr; }
  // OperationCanceledError once cancellation was requested.
  void ThrowIfCancellationRequested() const;
  [[nodiscard]] CancellationRegistration Register(std::function<void()> callback) const;

 private:
  friend class CancellationTokenSource;
  explicit CancellationToken(std::shared_ptr<detail::CancellationState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::CancellationState> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource();
  CancellationTokenSource(const CancellationTokenSource&) = delete;
  CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;
  ~CancellationTokenSource();

  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const;
  void Cancel();
  // A source cancelled when any of the tokens is (or at once when one already is).
  static std::unique_ptr<CancellationTokenSource> CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens);

 private:
  std::shared_ptr<detail::CancellationState> state_;
  std::vector<CancellationRegistration> links_;
};

}  // namespace Platform
