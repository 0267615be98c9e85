/*
 * Carries the data of a gateway login: what the client sends, what is answered, and a fuller
 * description of the authenticated session. These are passive records with no logic; the describe
 * line after each struct exposes its members to the serializer, so the struct and that list must
 * change together.
 */
#pragma once
// Gateway authentication of a client connection.
// Plain records: members in wire order (Protocol Buffers field k is member k; JSON keys as spelled).
#include <boost/describe.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/date_time.h"
#include "platform/serializer/ordered_map.h"

namespace Tarsk::Gateway {

// Error is 0, so a value-initialised code reads as a failure until NoError is set.
enum class GatewayErrorCode : std::int32_t {
  Error = 0,
  NoError = 1,
  NoPermission = 2,
  IllegalRequest = 3,
};

struct ClientAuthRequest {
  // These members are lower case with underscores, unlike the other records here, and the spelling
  // is the JSON key; renaming one changes the format.
  std::optional<std::string> acc_id;
  std::optional<std::string> token;
  std::optional<std::string> nick_name;
  std::optional<std::string> channel_id;
  std::optional<std::string> platform;
  std::optional<std::string> region;
  std::optional<std::string> lan;
  std::optional<std::string> invite_id;
  std::optional<std::string> device_id;
  // Field 10, the last one. Inserting a member above it would renumber it under Protobuf.
  Platform::OrderedMap<std::string, std::string> map_extra_data;
};
BOOST_DESCRIBE_STRUCT(ClientAuthRequest, (), (acc_id, token, nick_name, channel_id, platform, region, lan, invite_id, device_id, map_extra_data))

struct ClientAuthResponse {
  // A plain integer, not a GatewayErrorCode; it starts at 0.
  std::int32_t result = 0;
  std::optional<std::string> PlayerGuid;
};
BOOST_DESCRIBE_STRUCT(ClientAuthResponse, (), (result, PlayerGuid))

struct GatewayAuthResponse {
  std::optional<std::string> PlayerGuid;
  std::int32_t Gender = 0;
};
BOOST_DESCRIBE_STRUCT(GatewayAuthResponse, (), (PlayerGuid, Gender))

struct GatewayAuthedInfo {
  // Repeats most of ClientAuthRequest under other spellings, but leaves out token and
  // map_extra_data, so those two do not travel with this record.
  std::optional<std::string> AccId;
  std::optional<std::string> GatewayGuid;
  std::optional<std::string> SessionGuid;
  std::optional<std::string> ClientIp;
  std::optional<std::string> ClientIpAddress;
  std::optional<std::string> NickName;
  std::int32_t Gender = 0;
  std::optional<std::string> ChannelId;
  std::optional<std::string> Platform;
  std::optional<std::string> Region;
  std::optional<std::string> Lan;
  std::optional<std::string> InviteId;
  std::optional<std::string> DeviceId;
};
BOOST_DESCRIBE_STRUCT(GatewayAuthedInfo, (), (AccId, GatewayGuid, SessionGuid, ClientIp, ClientIpAddress, NickName, Gender, ChannelId, Platform, Region, Lan, InviteId, DeviceId))

}  // namespace Tarsk::Gateway
