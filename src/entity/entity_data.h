#pragma once
// Serialized entity forms and the state-sync records.
//  - EntityData: an entity tree as it travels over the network; component states as Protocol
//    Buffers bytes, in component order, absent for a component without state.
//  - AssetPrefab / ComponentPrefab: an entity tree as a template; component states as JSON text.
//  - The binlog records, NetworkSyncBinlog, EntityDataInfo, NetworkSyncEntityData: state-sync
//    batches exchanged with the server (declared; the client neither fills nor reads them).
// All are described records: field numbers are the member order and are part of the wire contract.
// Absent members are std::optional / std::shared_ptr and are not written; decoding server bytes is
// bounded as the serializers are (Platform::DecodeError on malformed input).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/serializer/ordered_map.h"
#include "platform/serializer/record.h"

namespace Tarsk {

// Declared with the modifiable attributes; the binlog carries it as its 32-bit value.
enum class AttributeModifyOp : std::int32_t;

// Tag key -> tag value (absent: a present tag without value), and tag key -> reference count.
using EntityTagValueMap = Platform::OrderedMap<std::int32_t, std::optional<Platform::Bytes>>;
using EntityTagCountMap = Platform::OrderedMap<std::int32_t, std::int32_t>;
// (component name, Protocol Buffers state bytes or absent), in component order.
using EntityStatePair = std::pair<std::optional<std::string>, std::optional<Platform::Bytes>>;

struct EntityData {
  std::int64_t Id = 0;  // registered in the scene when > 0
  std::optional<std::string> ContainerType;
  std::optional<std::string> ContainerId;
  std::optional<std::string> Name;
  std::shared_ptr<EntityTagValueMap> Tags;
  std::shared_ptr<EntityTagCountMap> TagsRefCount;
  std::optional<std::vector<EntityStatePair>> EntityStates;
  std::optional<std::vector<EntityData>> Children;

  // Decodes server bytes; Platform::DecodeError on malformed input.
  static EntityData Decode(std::span<const std::uint8_t> bytes);
  Platform::Bytes Encode() const;

  // Same values at every level (tag maps compared by content).
  friend bool operator==(const EntityData& a, const EntityData& b);
};
BOOST_DESCRIBE_STRUCT(EntityData, (), (Id, ContainerType, ContainerId, Name, Tags, TagsRefCount, EntityStates, Children))

using TextPair = std::pair<std::optional<std::string>, std::optional<std::string>>;

struct ComponentPrefab {
  std::optional<std::string> ComponentName;
  std::optional<std::string> States;  // JSON text of the component's state object
  std::optional<TextPair> CommonVariables;
  std::optional<TextPair> ClientVariables;
  std::optional<TextPair> ServerVariables;

  friend bool operator==(const ComponentPrefab&, const ComponentPrefab&) = default;
};
BOOST_DESCRIBE_STRUCT(ComponentPrefab, (), (ComponentName, States, CommonVariables, ClientVariables, ServerVariables))

struct AssetPrefab {
  std::optional<std::string> Name;
  std::shared_ptr<Platform::OrderedMap<std::int32_t, std::optional<std::string>>> Tags;  // declared only
  std::optional<std::vector<ComponentPrefab>> Components;
  std::optional<std::vector<AssetPrefab>> Children;

  // Storage of templates is not part of the client: Save does nothing, Load returns none.
  static void Save(const AssetPrefab& asset_prefab, const std::string& path);
  static std::shared_ptr<AssetPrefab> Load(const std::string& path);

  friend bool operator==(const AssetPrefab& a, const AssetPrefab& b);
};
BOOST_DESCRIBE_STRUCT(AssetPrefab, (), (Name, Tags, Components, Children))

class AssetMgr {
 public:
  explicit AssetMgr(std::string path_assets_root) : PathAssetsRoot(std::move(path_assets_root)) {}

  std::string PathAssetsRoot;

  // Each returns a new empty template.
  std::shared_ptr<AssetPrefab> CreateAssetPrefab(const std::string& entity_name) const;
  std::shared_ptr<AssetPrefab> LoadAssetPrefab(const std::string& file_name) const;
  void SaveAssetPrefab(const AssetPrefab& prefab, const std::string& file_name) const;
};

// Declared messages without members.
struct SyncDictionary {};
BOOST_DESCRIBE_STRUCT(SyncDictionary, (), ())
struct SyncHashSet {};
BOOST_DESCRIBE_STRUCT(SyncHashSet, (), ())
struct SyncList {};
BOOST_DESCRIBE_STRUCT(SyncList, (), ())

enum class BinlogOpType : std::uint8_t {
  UpdateState = 0,
  RemoveEntity = 1,
  AddEntity = 2,
  CustomOp = 3,
  AddEntityTag = 4,
  SetEntityTagValue = 5,
  RemoveEntityTag = 6,
  AttributeAddModify = 7,
  AttributeRemoveModify = 8,
};
enum class EntityDataType : std::uint8_t { Entity = 0, Prefab = 1, Scene = 2 };
enum class NetworkSyncMode : std::int32_t { None = 0, StateSync = 1, StateFrameSync = 2 };

struct BinlogOp {
  BinlogOpType Op = BinlogOpType::UpdateState;
  std::uint16_t Index = 0;  // position in the list of that kind
};
BOOST_DESCRIBE_STRUCT(BinlogOp, (), (Op, Index))

struct BinlogAddEntity {
  std::int64_t ParentId = 0;
  std::shared_ptr<Tarsk::EntityData> EntityData;
};
BOOST_DESCRIBE_STRUCT(BinlogAddEntity, (), (ParentId, EntityData))

struct BinlogDestroyEntity {
  std::int64_t EntityId = 0;
  std::optional<std::string> Reason;
  std::optional<Platform::Bytes> UserData;
};
BOOST_DESCRIBE_STRUCT(BinlogDestroyEntity, (), (EntityId, Reason, UserData))

struct BinlogUpdateState {
  std::int64_t EntityId = 0;
  std::optional<std::string> Name;
  std::optional<std::string> Key;
  std::optional<std::string> Value;
};
BOOST_DESCRIBE_STRUCT(BinlogUpdateState, (), (EntityId, Name, Key, Value))

struct BinlogCustom {
  std::optional<std::string> Cmd;
  std::optional<std::string> Param1;
  std::optional<std::string> Param2;
  std::optional<std::string> Param3;
};
BOOST_DESCRIBE_STRUCT(BinlogCustom, (), (Cmd, Param1, Param2, Param3))

struct BinlogAddEntityTag {
  std::int64_t EntityId = 0;
  std::int32_t Tag = 0;
};
BOOST_DESCRIBE_STRUCT(BinlogAddEntityTag, (), (EntityId, Tag))

struct BinlogRemoveEntityTag {
  std::int64_t EntityId = 0;
  std::int32_t Tag = 0;
};
BOOST_DESCRIBE_STRUCT(BinlogRemoveEntityTag, (), (EntityId, Tag))

struct BinlogSetEntityTagValue {
  std::int64_t EntityId = 0;
  std::int32_t Tag = 0;
  std::optional<Platform::Bytes> Value;
};
BOOST_DESCRIBE_STRUCT(BinlogSetEntityTagValue, (), (EntityId, Tag, Value))

struct BinlogAttributeAddModify {
  std::int64_t EntityId = 0;
  std::optional<std::string> Name;
  std::optional<std::string> Key;
  AttributeModifyOp Op{};
  float Value = 0;
};
BOOST_DESCRIBE_STRUCT(BinlogAttributeAddModify, (), (EntityId, Name, Key, Op, Value))

struct BinlogAttributeRemoveModify {
  std::int64_t EntityId = 0;
  std::optional<std::string> Name;
  std::optional<std::string> Key;
};
BOOST_DESCRIBE_STRUCT(BinlogAttributeRemoveModify, (), (EntityId, Name, Key))

// One batch of state-sync operations. ListOp gives their order: each entry names the kind of one
// operation and its position in the list of that kind. The member order differs from the order of
// BinlogOpType; both are fixed.
struct NetworkSyncBinlog {
  // All ten lists are made empty.
  NetworkSyncBinlog();
  // Empties each list that exists (a list the caller dropped stays absent).
  void Clear();

  std::optional<std::vector<BinlogOp>> ListOp;
  std::optional<std::vector<BinlogAddEntity>> ListAddEntity;
  std::optional<std::vector<BinlogDestroyEntity>> ListRemoveEntity;
  std::optional<std::vector<BinlogUpdateState>> ListUpdateState;
  std::optional<std::vector<BinlogCustom>> ListCustom;
  std::optional<std::vector<BinlogAddEntityTag>> ListAddEntityTag;
  std::optional<std::vector<BinlogRemoveEntityTag>> ListRemoveEntityTag;
  std::optional<std::vector<BinlogSetEntityTagValue>> ListSetEntityTagValue;
  std::optional<std::vector<BinlogAttributeAddModify>> ListAttributeAddModify;
  std::optional<std::vector<BinlogAttributeRemoveModify>> ListAttributeRemoveModify;
};
BOOST_DESCRIBE_STRUCT(NetworkSyncBinlog, (),
                      (ListOp, ListAddEntity, ListRemoveEntity, ListUpdateState, ListCustom, ListAddEntityTag,
                       ListRemoveEntityTag, ListSetEntityTagValue, ListAttributeAddModify, ListAttributeRemoveModify))

struct EntityDataInfo {
  Tarsk::EntityDataType EntityDataType = Tarsk::EntityDataType::Entity;
  std::optional<std::string> SessionId;
  std::int64_t EntityId = 0;
  std::optional<std::string> Name;
};
BOOST_DESCRIBE_STRUCT(EntityDataInfo, (), (EntityDataType, SessionId, EntityId, Name))

struct NetworkSyncEntityData {
  // ListEntityDataInfo is made empty.
  NetworkSyncEntityData();
  void Clear();

  std::optional<std::vector<EntityDataInfo>> ListEntityDataInfo;
};
BOOST_DESCRIBE_STRUCT(NetworkSyncEntityData, (), (ListEntityDataInfo))

}  // namespace Tarsk
