/*
 * Keeps pending calls in a vector indexed by ticket and threads them, oldest first, through a
 * doubly linked list whose head is slot 0. Issue appends a call at the tail; a reply, the sweep,
 * an abandoned send and a mass failure all take it out through Remove, which also frees the
 * ticket. A call's completion source is moved out of the table before it is completed, so the
 * table is already consistent by then. Incoming packets are sorted by ticket into replies and
 * pushes.
 */
#include "rpc/rpc_call_table.h"

#include <cmath>
#include <exception>
#include <utility>

namespace Tarsk {

// Slot 0 exists from the start with both links 0, so it points at itself: an empty list.
RpcCallTable::RpcCallTable(std::string owner, float timeout)
    : owner_(std::move(owner)), timeout_(timeout), slots_(1) {}

RpcCallTable::~RpcCallTable() { FailAll(owner_ + ": the transport was dropped"); }

RpcCallTable::Call RpcCallTable::Issue() {
  // Thrown before anything is changed, so a refused call leaves no trace in the table.
  if (pending_ >= MaxPending) {
    throw RpcCallTableFullError(owner_ + ": all 65535 tickets are pending; the call was not sent");
  }
  std::uint16_t ticket;
  if (!free_.empty()) {
    ticket = free_.front();
    free_.pop_front();
  } else {
    // Every ticket drawn so far is pending or free, so with none free the counter is below 65535.
    ticket = ++max_ticket_;
    slots_.resize(static_cast<std::size_t>(ticket) + 1);
  }
  if (pending_ == 0) clock_ = 0;  // keeps the clock small and exact
  // Taken only after the resize above, which may move the slots and would leave an earlier
  // reference dangling.
  Slot& s = slots_[ticket];
  s.tcs.emplace();
  s.start = clock_;
  s.tag = 0;
  // Append at the tail of the issue-order list.
  Slot& head = slots_[0];
  s.prev = head.prev;
  s.next = 0;
  // With an empty list head.prev is 0, so this sets the head's own next link and needs no special
  // case.
  slots_[head.prev].next = ticket;
  head.prev = ticket;
  ++pending_;
  return Call{ticket, s.tcs->GetTask()};
}

void RpcCallTable::SetTag(std::uint16_t ticket, std::uint64_t tag) {
  if (IsPending(ticket)) slots_[ticket].tag = tag;
}

// The ticket must be pending, since its completion source is dereferenced unchecked. For a sole
// call both neighbours are slot 0, whose links return to 0.
Platform::TaskCompletionSource<RpcReply> RpcCallTable::Remove(std::uint16_t ticket) {
  Slot& s = slots_[ticket];
  slots_[s.prev].next = s.next;
  slots_[s.next].prev = s.prev;
  Platform::TaskCompletionSource<RpcReply> tcs = std::move(*s.tcs);
  s.tcs.reset();
  --pending_;
  free_.push_back(ticket);
  return tcs;
}

void RpcCallTable::Abandon(std::uint16_t ticket) {
  if (IsPending(ticket)) Remove(ticket);
}

bool RpcCallTable::Complete(RpcData&& packet, SerializerType serializer) {
  // Also turns away ticket 0 and tickets beyond the slots, so any number from the wire may be
  // passed.
  if (!IsPending(packet.Ticket)) return false;
  Platform::TaskCompletionSource<RpcReply> tcs = Remove(packet.Ticket);
  tcs.TrySetResult(RpcReply{true, serializer, std::move(packet.MethodData)});
  return true;
}

float RpcCallTable::ClampElapsed(float elapsed) const noexcept {
  if (!(elapsed > 0)) return 0;  // NaN, negative, zero
  // Past the limit every pending call fails whatever the amount, so a finite bound says the same.
  const float past = timeout_ * 2 + 1;
  return elapsed > past ? past : elapsed;
}

void RpcCallTable::Update(float elapsed) {
  if (pending_ == 0) return;
  clock_ += ClampElapsed(elapsed);
  // Calls age together, so the oldest come first: stop at the first one still within the limit.
  std::vector<Platform::TaskCompletionSource<RpcReply>> expired;  // allocated only when one expires
  while (pending_ > 0) {
    const std::uint16_t ticket = slots_[0].next;
    const Slot& s = slots_[ticket];
    // With a limit of 5000 and the clock at 5000.5, a call issued at 0 expires, while one issued
    // at 2000 is 3000.5 old and ends the loop.
    if (!(clock_ - s.start > timeout_)) break;
    const std::uint64_t tag = s.tag;
    expired.push_back(Remove(ticket));
    if (OnExpired) OnExpired(ticket, tag);
  }
  // Failed only after the loop, when every expired call has left the list and its ticket is free.
  for (auto& tcs : expired) tcs.TrySetException(std::make_exception_ptr(Platform::TimeoutError()));
}

// Does not call OnExpired, so a transport gets no notice per call to withdraw its packet.
void RpcCallTable::FailAll(const std::string& why) {
  if (pending_ == 0) return;
  std::vector<Platform::TaskCompletionSource<RpcReply>> failed;
  failed.reserve(pending_);
  while (pending_ > 0) failed.push_back(Remove(slots_[0].next));
  for (auto& tcs : failed) tcs.TrySetException(std::make_exception_ptr(RpcConnectionError(why)));
}

std::vector<std::uint16_t> RpcCallTable::PendingTickets() const {
  std::vector<std::uint16_t> out;
  out.reserve(pending_);
  for (std::uint16_t t = slots_[0].next; t != 0; t = slots_[t].next) out.push_back(t);
  return out;
}

SerializerType RpcCallTable::SerializerOf(const IClient* client) {
  if (client) {
    if (auto config = client->GetConfig()) return config->SerializerType;
  }
  return Config{}.SerializerType;
}

void RpcCallTable::Deliver(RpcData&& packet, IClient* client, bool above_two_to_entity) {
  if (packet.Ticket != 0) {
    Complete(std::move(packet), SerializerOf(client));  // not pending: dropped
    return;
  }
  // Only pushes need a client; a reply above completes without one, using the default serializer.
  if (!client) return;
  const auto route = static_cast<std::uint8_t>(packet.RouteType);
  if (route <= 1) {
    client->DispatchContainerObserverRpc(packet.ContainerType, packet.MethodName, packet.MethodData);
  } else if (route == 2 || above_two_to_entity) {
    client->DispatchEntityObserverRpc(packet.ContainerType, packet.ContainerId, packet.EntityId, packet.ComponentName,
                                      packet.MethodName, packet.MethodData);
  }
}

void RpcCallTable::PackCall(Platform::Bytes& out, const IClient* client, const RpcInfoClientEngine& rpcinfo,
                            const std::string& method_name, const SerializeObj<>* so, std::uint16_t ticket,
                            bool has_result) {
  // A named local because the span passed below only views these bytes. A null so and an empty
  // payload pack alike.
  const std::optional<Platform::Bytes> payload = so ? so->ToPayload(SerializerOf(client)) : std::nullopt;
  RpcDataHelper::PackInto(out, rpcinfo.RouteOf(), ticket, has_result, rpcinfo.TargetServiceName,
                          rpcinfo.ContainerType, rpcinfo.ContainerId, rpcinfo.EntityId, rpcinfo.ComponentName,
                          method_name, payload ? std::span<const std::uint8_t>(*payload) : std::span<const std::uint8_t>());
}

}  // namespace Tarsk
