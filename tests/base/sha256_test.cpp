// SHA-256 against the examples of FIPS 180-4 and the longer test vectors beside them, the message
// given whole and in pieces that fall on every side of a block's end, on the portable code and
// on the processor's instructions where it has them.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/processor_features.h"
#include "platform/sha256_blocks.h"

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
  std::string message;
  const char* digest;
};

const Vector vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // 55, 56 and 64 bytes: the length ends the block, needs one of its own, and follows a whole one.
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, GivesTheDigestsOfTheStandardsExamplesWholeAndInPieces) {
  const bool instructions = processor_features().sha256_instructions;
  for (const Vector& vector : vectors) {
    SCOPED_TRACE(vector.message.substr(0, 60) + " (" + std::to_string(vector.message.size()) + " bytes)");
    EXPECT_EQ(sha256_hex(sha256_of(bytes_of(vector.message))), vector.digest);
    if (instructions) {
      Sha256 hash;
      hash.blocks = sha256_instruction_blocks;
      EXPECT_EQ(sha256_hex(sha256_of(bytes_of(vector.message), hash)), vector.digest);
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
      Sha256 hash = fast_sha256();
      for (std::size_t at = 0; at < vector.message.size(); at += piece)
        sha256_add(hash, bytes_of(vector.message.substr(at, piece)));
      EXPECT_EQ(sha256_hex(sha256_finish(hash)), vector.digest) << "in pieces of " << piece;
    }
  }
}

// Computed at compile time as well.
static_assert(sha256_of(std::span<const std::uint8_t>{})[0] == 0xe3 && sha256_of(std::span<const std::uint8_t>{})[31] == 0x55);

}  // namespace
