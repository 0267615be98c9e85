/*
 * Converts entity trees to and from Protocol Buffers bytes, compares trees by value, and sets up
 * and empties the sync batches. Encode and Decode pass the whole record to the serializer, so the
 * format follows the member list described in the header. The template storage calls ignore their
 * arguments.
 */
#include "entity/entity_data.h"

#include "platform/serializer/proto_serializer.h"

namespace Tarsk {
namespace {

template <class M>
bool SameMap(const std::shared_ptr<M>& a, const std::shared_ptr<M>& b) {
  // Comparing the pointers themselves would compare addresses, so separately decoded copies would
  // differ. Null equals only null: null against an empty map is false.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

EntityData EntityData::Decode(std::span<const std::uint8_t> bytes) { return Platform::ProtoDecode<EntityData>(bytes); }

Platform::Bytes EntityData::Encode() const { return Platform::ProtoEncode(*this); }

bool operator==(const EntityData& a, const EntityData& b) {
  // Comparing Children applies this operator to the children in turn, so recursion can go as deep
  // as the tree.
  return a.Id == b.Id && a.ContainerType == b.ContainerType && a.ContainerId == b.ContainerId && a.Name == b.Name &&
         SameMap(a.Tags, b.Tags) && SameMap(a.TagsRefCount, b.TagsRefCount) && a.EntityStates == b.EntityStates &&
         a.Children == b.Children;
}

bool operator==(const AssetPrefab& a, const AssetPrefab& b) {
  return a.Name == b.Name && SameMap(a.Tags, b.Tags) && a.Components == b.Components && a.Children == b.Children;
}

void AssetPrefab::Save(const AssetPrefab&, const std::string&) {}

std::shared_ptr<AssetPrefab> AssetPrefab::Load(const std::string&) { return nullptr; }

std::shared_ptr<AssetPrefab> AssetMgr::CreateAssetPrefab(const std::string&) const {
  return std::make_shared<AssetPrefab>();
}

std::shared_ptr<AssetPrefab> AssetMgr::LoadAssetPrefab(const std::string&) const {
  return std::make_shared<AssetPrefab>();
}

void AssetMgr::SaveAssetPrefab(const AssetPrefab&, const std::string&) const {}

// Without std::in_place each optional would start as nullopt, and Clear would skip it.
NetworkSyncBinlog::NetworkSyncBinlog()
    : ListOp(std::in_place),
      ListAddEntity(std::in_place),
      ListRemoveEntity(std::in_place),
      ListUpdateState(std::in_place),
      ListCustom(std::in_place),
      ListAddEntityTag(std::in_place),
      ListRemoveEntityTag(std::in_place),
      ListSetEntityTagValue(std::in_place),
      ListAttributeAddModify(std::in_place),
      ListAttributeRemoveModify(std::in_place) {}

void NetworkSyncBinlog::Clear() {
  auto clear = [](auto& list) {
    // Clearing the vector keeps the optional engaged: a list of three entries becomes present with
    // size 0, not absent.
    if (list) list->clear();
  };
  clear(ListOp);
  clear(ListAddEntity);
  clear(ListRemoveEntity);
  clear(ListUpdateState);
  clear(ListCustom);
  clear(ListAddEntityTag);
  clear(ListRemoveEntityTag);
  clear(ListSetEntityTagValue);
  clear(ListAttributeAddModify);
  clear(ListAttributeRemoveModify);
}

NetworkSyncEntityData::NetworkSyncEntityData() : ListEntityDataInfo(std::in_place) {}

void NetworkSyncEntityData::Clear() {
  if (ListEntityDataInfo) ListEntityDataInfo->clear();
}

}  // namespace Tarsk
