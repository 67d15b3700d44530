/*
 * Reduces names and file identities to 16-byte keys and keeps sets of them in two sorted arrays. A
 * lookup searches both by bisection. An insertion goes into the short array, which is merged into
 * the long one when it reaches 4096 keys, so a key stands in at most one of the two.
 */
#include "driver/batch_keys.h"

#include <algorithm>
#include <span>

#include "base/sha256.h"
#include "platform/sha256_blocks.h"

namespace {

// Long enough that merging stays rare, short enough that putting a key in it costs little.
constexpr std::size_t most_recent = 4096;

// The first byte ends up highest, so keys order as the digest bytes do.
std::uint64_t big_endian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

BatchKey name_key(std::string_view name) {
  const Sha256Digest digest =
      sha256_of(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), fast_sha256());
  return {big_endian(digest.data()), big_endian(digest.data() + 8)};
}

BatchKey identity_key(const FileIdentity& identity) {
  return {static_cast<std::uint64_t>(identity.device), static_cast<std::uint64_t>(identity.inode)};
}

bool BatchKeySet::contains(const BatchKey& key) const {
  return std::binary_search(settled_.begin(), settled_.end(), key) ||
         std::binary_search(recent_.begin(), recent_.end(), key);
}

bool BatchKeySet::insert(const BatchKey& key) {
  if (std::binary_search(settled_.begin(), settled_.end(), key)) return false;
  const auto place = std::lower_bound(recent_.begin(), recent_.end(), key);
  if (place != recent_.end() && *place == key) return false;
  recent_.insert(place, key);
  if (recent_.size() < most_recent) return true;
  // The merged array is made to its size: no room is kept spare.
  std::vector<BatchKey> merged;
  merged.reserve(settled_.size() + recent_.size());
  // The arrays share no key, because insert looks in both before it adds one, so the merged array
  // has no duplicates.
  std::merge(settled_.begin(), settled_.end(), recent_.begin(), recent_.end(), std::back_inserter(merged));
  settled_ = std::move(merged);
  recent_.clear();
  return true;
}
