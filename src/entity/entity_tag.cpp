/*
 * Tracks which tags an entity has in two parallel maps with the same keys, one holding optional
 * values and one holding counts. AddTag and RemoveTag check the whole parent chain first and then
 * walk it from the tag upwards, so an inconsistent pair of maps is refused before anything
 * changes. The typed setters turn their argument into bytes and end in SetTagValue; the typed
 * getters read through ValueOf. Callbacks run in the middle of a walk, after the maps are updated
 * for that key but before its ancestors are handled.
 */
#include "entity/entity_tag.h"

#include <atomic>
#include <stdexcept>

namespace Tarsk {

namespace {

// The step is odd, so all 2^32 values are handed out before one repeats, and unsigned arithmetic
// makes the wrap well defined. Relaxed order is enough because only the distinctness of the values
// matters.
std::int32_t NextIdentityHash() {
  static std::atomic<std::uint32_t> next{0x2545F491u};
  // Spread successive objects over the key space, like an identity hash; unique until it wraps.
  return static_cast<std::int32_t>(next.fetch_add(0x9E3779B9u, std::memory_order_relaxed));
}

void Require(const TagPtr& tag, const char* operation) {
  if (!tag) throw std::invalid_argument(std::string("EntityTag.") + operation + ": tag is null");
}

}  // namespace

TagBase::TagBase() : identity_hash_(NextIdentityHash()) {}

// The maps are shared with the caller and not cloned, so later tag changes are visible through the
// caller's pointers too.
EntityTag::EntityTag(std::shared_ptr<TagValueMap> tags,
                     std::shared_ptr<TagCountMap> tags_refcount)
    : tags_(std::move(tags)), tags_refcount_(std::move(tags_refcount)) {}

// Looks up the tag's own key only. Ancestors need no walk here because AddTag stores each of them
// under its own key.
bool EntityTag::ContainAllTag(const TagPtr& tag) const {
  Require(tag, "ContainAllTag");
  return tags_ && tags_->contains(tag->GetHashCode());
}

bool EntityTag::ContainNoneTag(const TagPtr& tag) const {
  Require(tag, "ContainNoneTag");
  return !tags_ || !tags_->contains(tag->GetHashCode());
}

// Runs over the full chain before any change, so that the at() calls in the later walk cannot
// throw halfway through. It dereferences tags_, so callers must make sure that map exists first.
void EntityTag::CheckCounts(const TagPtr& tag, const char* operation) const {
  for (TagPtr t = tag; t; t = t->GetParent()) {
    std::int32_t key = t->GetHashCode();
    if (tags_->contains(key) && (!tags_refcount_ || !tags_refcount_->contains(key)))
      throw std::runtime_error(std::string("EntityTag.") + operation + ": no count for present tag key " +
                               std::to_string(key));
  }
}

void EntityTag::Call(const std::shared_ptr<CallbackMap>& map, std::int32_t key, const TagPtr& tag) {
  if (!map) return;
  auto it = map->find(key);
  if (it == map->end() || !it->second) return;
  TagCallback callback = it->second;  // the callback may replace itself
  callback(tag);
}

// With B and C both under A, adding B gives B=1, A=1, and adding C gives C=1, A=2. A's add
// callback runs only for the first of them, after B's own.
void EntityTag::AddTag(const TagPtr& tag) {
  if (!tag) return;
  if (!tags_) tags_ = std::make_shared<TagValueMap>();
  if (!tags_refcount_) tags_refcount_ = std::make_shared<TagCountMap>();
  CheckCounts(tag, "AddTag");
  for (TagPtr t = tag; t; t = t->GetParent()) {
    std::int32_t key = t->GetHashCode();
    if (tags_->contains(key)) {
      tags_refcount_->at(key) += 1;
    } else {
      // Present without a value; SetTagValue can fill it in later.
      tags_->InsertOrAssign(key, std::nullopt);
      tags_refcount_->InsertOrAssign(key, 1);
      Call(map_add_tag_event_, key, t);
    }
  }
}

void EntityTag::RemoveTag(const TagPtr& tag) {
  if (!tag || !tags_) return;
  // A tag that is not present removes nothing: walking up anyway would take a count from a parent
  // that other tags still hold.
  if (!tags_->contains(tag->GetHashCode())) return;
  CheckCounts(tag, "RemoveTag");
  for (TagPtr t = tag; t; t = t->GetParent()) {
    std::int32_t key = t->GetHashCode();
    if (tags_->contains(key)) {
      std::int32_t& count = tags_refcount_->at(key);
      count -= 1;
      // Also drops a key whose count was already zero or negative in maps given at construction.
      // Erasing the key discards its value, so a tag added again starts without one.
      if (count <= 0) {
        tags_->erase(key);
        tags_refcount_->erase(key);
        Call(map_remove_tag_event_, key, t);
      }
    } else if (tags_refcount_) {
      // Clears a leftover count for an ancestor that is not present, which given maps may contain;
      // CheckCounts does not look at such keys.
      tags_refcount_->erase(key);
    }
  }
}

void EntityTag::SetTagValue(const TagPtr& tag, std::optional<Platform::Bytes> v) {
  Require(tag, "SetTagValue");
  std::int32_t key = tag->GetHashCode();
  if (!tags_) return;
  auto it = tags_->find(key);
  if (it == tags_->end()) return;
  // The callback below runs on every successful store, even when the new value equals the old one.
  it->second = std::move(v);
  Call(map_value_changed_event_, key, tag);
}

// Writes the low byte first whatever the host's byte order: 1 becomes 01 00 00 00 and -2 becomes
// fe ff ff ff.
void EntityTag::SetTagValueAsInt(const TagPtr& tag, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  Platform::Bytes bytes(4);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  SetTagValue(tag, std::move(bytes));
}

void EntityTag::SetTagValueAsLong(const TagPtr& tag, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  Platform::Bytes bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  SetTagValue(tag, std::move(bytes));
}

// Absent and empty text both clear the value. The tag stays present, and its value-changed
// callback still runs.
void EntityTag::SetTagValueAsString(const TagPtr& tag, const std::optional<std::string>& v) {
  if (!v || v->empty()) {
    SetTagValue(tag, std::nullopt);
    return;
  }
  SetTagValue(tag, Platform::Bytes(v->begin(), v->end()));
}

// Does not check for a null tag; the getters call Require first. The pointer refers into the map,
// so it must be used before the tags change.
const Platform::Bytes* EntityTag::ValueOf(const TagPtr& tag) const {
  if (!tags_) return nullptr;
  auto it = tags_->find(tag->GetHashCode());
  if (it == tags_->end() || !it->second) return nullptr;
  return &*it->second;
}

std::optional<std::int32_t> EntityTag::GetTagValueAsInt(const TagPtr& tag) const {
  Require(tag, "GetTagValueAsInt");
  const Platform::Bytes* value = ValueOf(tag);
  if (!value) return std::nullopt;
  // Values can come from a server: a short one is an error, not a read past its end.
  if (value->size() < 4)
    throw std::out_of_range("EntityTag.GetTagValueAsInt: value has " + std::to_string(value->size()) +
                            " bytes, needs 4");
  std::uint32_t u = 0;
  // Widening to unsigned before the shift keeps the top byte from shifting into a sign bit. Bytes
  // after the fourth are ignored, so a value stored as a long reads back as its low 32 bits.
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>((*value)[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

std::optional<std::int64_t> EntityTag::GetTagValueAsLong(const TagPtr& tag) const {
  Require(tag, "GetTagValueAsLong");
  const Platform::Bytes* value = ValueOf(tag);
  if (!value) return std::nullopt;
  if (value->size() < 8)
    throw std::out_of_range("EntityTag.GetTagValueAsLong: value has " + std::to_string(value->size()) +
                            " bytes, needs 8");
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>((*value)[i]) << (8 * i);
  return static_cast<std::int64_t>(u);
}

std::string EntityTag::GetTagValueAsString(const TagPtr& tag) const {
  Require(tag, "GetTagValueAsString");
  const Platform::Bytes* value = ValueOf(tag);
  if (!value || value->empty()) return {};
  return std::string(value->begin(), value->end());
}

void EntityTag::OnTagEvent(const TagPtr& tag, const TagCallback& action_add, const TagCallback& action_remove,
                           const TagCallback& action_valuechanged) {
  Require(tag, "OnTagEvent");
  std::int32_t key = tag->GetHashCode();
  auto store = [key](std::shared_ptr<CallbackMap>& map, const TagCallback& action) {
    // An empty action leaves the stored callback in place, so this method can replace a callback
    // but not remove one.
    if (!action) return;
    if (!map) map = std::make_shared<CallbackMap>();
    map->InsertOrAssign(key, action);
  };
  store(map_add_tag_event_, action_add);
  store(map_remove_tag_event_, action_remove);
  store(map_value_changed_event_, action_valuechanged);
}

}  // namespace Tarsk
