#pragma once
// Hierarchical, reference-counted entity tags.
// TagBase is the base of the logic's tag classes; a tag's key is its GetHashCode(). Adding a tag adds
// it and every ancestor (GetParent() chain) with a count per key, so a parent stays present while any
// of its children is; removing walks the same chain down. A present tag may carry a value (bytes, with
// little-endian int32 / int64 and UTF-8 text accessors); callbacks per key report additions, removals
// and value changes. The maps are absent until the first AddTag and are handed out live (they travel
// in EntityData as the entity's tag map and count map). Main thread only; callbacks run inside the
// operation that triggers them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/delegate.h"
#include "platform/serializer/ordered_map.h"
#include "platform/serializer/record.h"

namespace Tarsk {

class TagBase {
 public:
  TagBase();
  virtual ~TagBase() = default;

  virtual std::shared_ptr<TagBase> GetParent() const = 0;
  virtual std::vector<std::shared_ptr<TagBase>> GetChildren() const = 0;
  // The tag key. The default is unique per tag object within this process only; tags whose keys
  // travel (EntityData, server records) override it with a stable value.
  virtual std::int32_t GetHashCode() const { return identity_hash_; }

 protected:
  std::shared_ptr<TagBase> Parent;

 private:
  std::int32_t identity_hash_;
};

using TagPtr = std::shared_ptr<TagBase>;
using TagCallback = Delegate<void(const TagPtr&)>;
using TagValueMap = Platform::OrderedMap<std::int32_t, std::optional<Platform::Bytes>>;
using TagCountMap = Platform::OrderedMap<std::int32_t, std::int32_t>;

class EntityTag {
 public:
  EntityTag() = default;
  // Takes the given maps (absent allowed) as its own.
  EntityTag(std::shared_ptr<TagValueMap> tags, std::shared_ptr<TagCountMap> tags_refcount);

  // Throw std::invalid_argument for a null tag.
  bool ContainAllTag(const TagPtr& tag) const;
  bool ContainNoneTag(const TagPtr& tag) const;

  // A null tag does nothing. Throw std::runtime_error when a present key has no count (maps given
  // at construction that disagree); nothing is changed then.
  void AddTag(const TagPtr& tag);
  void RemoveTag(const TagPtr& tag);

  // Store a value only for a present tag, then call its value-changed callback (never an ancestor's).
  void SetTagValue(const TagPtr& tag, std::optional<Platform::Bytes> v);
  void SetTagValueAsInt(const TagPtr& tag, std::int32_t v);
  void SetTagValueAsLong(const TagPtr& tag, std::int64_t v);
  void SetTagValueAsString(const TagPtr& tag, const std::optional<std::string>& v);  // empty: none

  // None when the tag is absent or has no value. Throw std::out_of_range when the value is shorter
  // than 4 (int) or 8 (long) bytes.
  std::optional<std::int32_t> GetTagValueAsInt(const TagPtr& tag) const;
  std::optional<std::int64_t> GetTagValueAsLong(const TagPtr& tag) const;
  // The UTF-8 text of the value; empty when absent or empty.
  std::string GetTagValueAsString(const TagPtr& tag) const;

  // Stores each non-empty callable under the tag's key, replacing the one stored before.
  void OnTagEvent(const TagPtr& tag, const TagCallback& action_add, const TagCallback& action_remove,
                  const TagCallback& action_valuechanged);

  const std::shared_ptr<TagValueMap>& GetTags() const { return tags_; }
  const std::shared_ptr<TagCountMap>& GetTagsRefCount() const { return tags_refcount_; }

 private:
  using CallbackMap = Platform::OrderedMap<std::int32_t, TagCallback>;
  // The stored value of a present tag with a value, else null.
  const Platform::Bytes* ValueOf(const TagPtr& tag) const;
  void CheckCounts(const TagPtr& tag, const char* operation) const;
  static void Call(const std::shared_ptr<CallbackMap>& map, std::int32_t key, const TagPtr& tag);

  std::shared_ptr<TagValueMap> tags_;
  std::shared_ptr<TagCountMap> tags_refcount_;
  std::shared_ptr<CallbackMap> map_add_tag_event_;
  std::shared_ptr<CallbackMap> map_remove_tag_event_;
  std::shared_ptr<CallbackMap> map_value_changed_event_;
};

}  // namespace Tarsk
