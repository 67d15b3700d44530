// The keys a batch keeps of the names and folders it met: a key in the set whether it went in
// lately or long ago (many merges before), a key not put in never there, a key put in twice once.
#include "driver/batch_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(BatchKeys, EveryKeyPutInIsFoundAndNoOtherAcrossMerges) {
  // Keys in an order far from sorted, some from names and some from identities, past several merges.
  std::vector<BatchKey> keys;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    const std::uint64_t scrambled = i * 0x9E3779B97F4A7C15u;
    keys.push_back(i % 3 == 0 ? name_key("disk-" + std::to_string(i)) : BatchKey{scrambled >> 40, scrambled});
  }
  BatchKeySet set;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(set.insert(keys[i])) << i;
    ASSERT_FALSE(set.insert(keys[i])) << i;  // lately put in
    if (i >= 5000) {
      ASSERT_FALSE(set.insert(keys[i - 5000])) << i;  // merged long ago
    }
  }
  const std::set<BatchKey> all(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(set.contains(keys[i])) << i;
    const BatchKey other{keys[i].high, keys[i].low + 1};
    EXPECT_EQ(set.contains(other), all.count(other) == 1) << i;
  }
  EXPECT_FALSE(set.contains(name_key("disk-1")));  // i = 1 was put in as an identity
  EXPECT_TRUE(set.contains(name_key("disk-3")));
}

TEST(BatchKeys, ANameAndAnIdentityMakeTheirOwnKeys) {
  struct Case {
    std::string one, other;
  };
  for (const Case& names : std::vector<Case>{{"disk", "disk-2"}, {"disk", "Disk"}, {"", "a"}, {"ab", "ba"}}) {
    EXPECT_NE(name_key(names.one), name_key(names.other)) << names.one;
    EXPECT_EQ(name_key(names.one), name_key(std::string(names.one))) << names.one;
  }
  // The first 16 bytes of the name's SHA-256, as sha256sum gives it for "abc".
  EXPECT_EQ(name_key("abc"), (BatchKey{0xba7816bf8f01cfeaULL, 0x414140de5dae2223ULL}));
  EXPECT_EQ(identity_key({12, 34}), (BatchKey{12, 34}));
  EXPECT_NE(identity_key({12, 34}), identity_key({34, 12}));
}

}  // namespace
