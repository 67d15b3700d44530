#pragma once
// What a batch remembers of each image and folder it has met, kept small: a 16-byte key in place
// of a name (the first half of the name's SHA-256; two names of one key are as unlikely as two
// images of one checksum, which the manifest trusts already) or of a folder's identity.

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

struct BatchKey {
  std::uint64_t high = 0, low = 0;
  auto operator<=>(const BatchKey&) const = default;
};

BatchKey name_key(std::string_view name);
BatchKey identity_key(const FileIdentity& identity);

// A set of keys in 16 bytes each: a sorted array, and the keys put in lately in a short sorted one
// that goes into the long one once it is full.
class BatchKeySet {
 public:
  bool contains(const BatchKey& key) const;
  // False when the key was there already.
  bool insert(const BatchKey& key);

 private:
  std::vector<BatchKey> settled_;
  std::vector<BatchKey> recent_;
};
