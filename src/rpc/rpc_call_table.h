#pragma once
// RpcCallTable: the pending calls of one ticketed transport (TCP, KCP, WebSocket): their tickets,
// their time-out sweep and how their replies are decoded.
//
//   RpcCallTable::Call call = table_.Issue();          // RpcCallTableFullError: nothing to send
//   try { Send(Pack(..., call.Ticket, ...)); } catch (...) { table_.Abandon(call.Ticket); throw; }
//   return RpcCallTable::Decode<T>(std::move(call.Reply));   // or call.Reply itself, raw
//   ...
//   table_.Complete(std::move(packet), serializer);  // a packet with a non-zero ticket came in
//   table_.Update(elapsed_ms);                        // once per frame: the sweep
//
// Tickets run 1..65535 (0 marks one-way calls and pushes). A freed ticket goes to the back of the
// free queue and is reused oldest first; the counter advances only while no freed ticket waits.
// No ticket is ever issued while it is pending: with all 65,535 pending, Issue throws
// RpcCallTableFullError and the caller sends nothing. A ticket is freed exactly once, when its call
// leaves the table (replied, timed out, failed or abandoned); nobody else frees tickets.
//
// Ages are in milliseconds: the transports' own per-frame drive passes the frame's unscaled time
// in milliseconds, and whoever drives the sweep instead (ClientEngine.Update) passes milliseconds
// too, so the limit 5000 of TCP and KCP is five seconds, 500 of WebSocket half a second. Update
// adds its elapsed time to every pending call's age and fails, in the order the calls were issued,
// those now strictly older than the limit, with Platform::TimeoutError ("Timeout"). A NaN or
// negative elapsed time counts as 0 and an infinite one as "more than the limit", as the timer
// wheel treats a clock that goes back or jumps: a bad clock neither stops nor corrupts the sweep.
// Calls age together, so the sweep only looks at the calls it fails: its cost per frame does not
// grow with the number pending.
//
// Completion: the reply task completes (or fails) through the main-thread queue, never inside the
// call that completed it; the ticket is free again before that. Replies carry the serializer the
// transport read when the reply arrived, so decoding touches neither the transport nor its
// IClient, and a call may be awaited after its transport is gone. Dropping the table fails what is
// still pending with RpcConnectionError. Main thread only; nothing is locked.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/serializer/serializer_error.h"
#include "platform/task/task.h"
#include "rpc/config.h"
#include "rpc/i_client.h"
#include "rpc/i_rpcer.h"
#include "rpc/rpc_data.h"
#include "rpc/rpc_errors.h"
#include "rpc/rpc_types.h"
#include "rpc/serialize_obj.h"

namespace Tarsk {

class RpcCallTable {
 public:
  static constexpr std::uint16_t MaxPending = 65535;

  struct Call {
    std::uint16_t Ticket = 0;
    Platform::Task<RpcReply> Reply;
  };

  // owner names the transport in error texts ("RpcTcpClient"); timeout is the age limit (5000).
  RpcCallTable(std::string owner, float timeout);
  ~RpcCallTable();
  RpcCallTable(const RpcCallTable&) = delete;
  RpcCallTable& operator=(const RpcCallTable&) = delete;

  // Takes a ticket and enters the call as pending, aged 0.
  Call Issue();
  // A transport-chosen mark for a pending call (what it needs to withdraw the call's packet);
  // handed back by OnExpired. Ignored for a ticket that is not pending.
  void SetTag(std::uint16_t ticket, std::uint64_t tag);
  // The call could not be sent: it leaves the table without completing (its task is abandoned).
  void Abandon(std::uint16_t ticket);
  // A reply: completes the call pending under packet.Ticket with RpcReply{true, serializer,
  // payload}. False (and nothing happens) when that ticket is not pending: late, repeated, unknown.
  bool Complete(RpcData&& packet, SerializerType serializer);
  // The time-out sweep (see above).
  void Update(float elapsed);
  // Fails every pending call, in issue order, with RpcConnectionError(why).
  void FailAll(const std::string& why);
  // A received packet: with a ticket it completes its call (dropped when not pending); without,
  // it is a server push for client: routes 0 and 1 go to the container dispatch, route 2 to the
  // entity dispatch, routes above 2 to the entity dispatch when above_two_to_entity (else dropped).
  void Deliver(RpcData&& packet, IClient* client, bool above_two_to_entity);
  // Decodes the packet at buff[offset, offset + len) and delivers it as Deliver does. It is
  // decoded into a record the table keeps, so a push reuses that record's text and payload
  // buffers instead of allocating its own (a packet received inside a push handler gets a fresh
  // one). A packet that is none (Platform::DecodeError) goes to on_malformed, which may throw
  // instead, then the error passes on; errors of the delivery pass unchanged. The table must
  // outlive the delivery (ClientEngine keeps a dropped transport until its next Update).
  template <class OnMalformed>
  void Receive(std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len, IClient* client,
               bool above_two_to_entity, OnMalformed&& on_malformed) {
    if (receiving_) {
      RpcData own;
      Unpack(own, buff, offset, len, on_malformed);
      Deliver(std::move(own), client, above_two_to_entity);
      return;
    }
    Receiving guard{receiving_};
    Unpack(received_, buff, offset, len, on_malformed);
    Deliver(std::move(received_), client, above_two_to_entity);  // a reply takes only the payload
  }
  void Receive(std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len, IClient* client,
               bool above_two_to_entity) {
    Receive(buff, offset, len, client, above_two_to_entity, [](const Platform::DecodeError&) {});
  }
  // Packs one call into out (its capacity reused): the envelope in the client's serializer now.
  static void PackCall(Platform::Bytes& out, const IClient* client, const RpcInfoClientEngine& rpcinfo,
                       const std::string& method_name, const SerializeObj<>* so, std::uint16_t ticket,
                       bool has_result);

  // Called by the sweep for each call it fails, before that call's task fails and before any new
  // call can take the ticket: the transport takes the call's packet out of its send queue. It must
  // not throw, nor call into this table.
  std::function<void(std::uint16_t ticket, std::uint64_t tag)> OnExpired;

  std::size_t PendingCount() const noexcept { return pending_; }
  // Pending tickets in issue order, the free queue front first, the last ticket of the counter.
  std::vector<std::uint16_t> PendingTickets() const;
  std::vector<std::uint16_t> FreeTickets() const { return {free_.begin(), free_.end()}; }
  std::uint16_t MaxTicket() const noexcept { return max_ticket_; }
  float Timeout() const noexcept { return timeout_; }

  // NaN and negative to 0; anything past the limit (infinity too) to a finite "past the limit".
  float ClampElapsed(float elapsed) const noexcept;

  // The serializer a transport uses at this moment: the client's Config, else the default.
  static SerializerType SerializerOf(const IClient* client);
  // A reply decoded into T: a record handle, a record or a plain value (field 1 under Protobuf,
  // the JSON value itself under JSON); no payload gives the default of T. Decode errors throw.
  template <class T>
  static T DecodeReply(SerializerType serializer, const RpcData& reply) {
    return DecodeRpcReply<T>(serializer, reply.MethodData);
  }
  // The typed form of a call: awaits its reply and decodes it; failures pass through.
  template <class T>
  static Platform::Task<T> Decode(Platform::Task<RpcReply> reply) {
    co_return DecodeRpcReply<T>(co_await reply);
  }

 private:
  struct Slot {
    std::optional<Platform::TaskCompletionSource<RpcReply>> tcs;  // set while pending
    double start = 0;       // the clock when issued
    std::uint64_t tag = 0;
    std::uint16_t prev = 0;  // issue-order list through the slots; slot 0 is its head
    std::uint16_t next = 0;
  };
  bool IsPending(std::uint16_t ticket) const noexcept {
    return ticket != 0 && ticket < slots_.size() && slots_[ticket].tcs.has_value();
  }
  // Unlinks a pending call and frees its ticket; returns its completion source.
  Platform::TaskCompletionSource<RpcReply> Remove(std::uint16_t ticket);

  std::string owner_;
  float timeout_;
  RpcData received_;  // buffers kept from one received packet to the next
  bool receiving_ = false;  // received_ is being delivered
  struct Receiving {
    explicit Receiving(bool& flag) : flag_(flag) { flag_ = true; }
    ~Receiving() { flag_ = false; }
    bool& flag_;
  };
  template <class OnMalformed>
  static void Unpack(RpcData& into, std::span<const std::uint8_t> buff, std::size_t offset, std::size_t len,
                     OnMalformed& on_malformed) {
    try {
      RpcDataHelper::UnPackInto(into, buff, offset, len);
    } catch (const Platform::DecodeError& e) {
      on_malformed(e);
      throw;
    }
  }
  std::vector<Slot> slots_;  // indexed by ticket; grows to MaxTicket() + 1
  std::deque<std::uint16_t> free_;
  std::uint16_t max_ticket_ = 0;
  std::size_t pending_ = 0;
  double clock_ = 0;  // the sum of elapsed times since the table was last empty
};

}  // namespace Tarsk
