#pragma once
// SHA-256 on the processor's own instructions for it (the SHA extensions of x86), where it has
// them: several times the speed of the portable code, which a batch's checksums of every image
// and file would otherwise spend most of its time on.

#include "base/sha256.h"

// The processor's instructions, or the portable code where it has none.
Sha256Blocks fastest_sha256_blocks();

// A fresh hash that runs on them.
inline Sha256 fast_sha256() {
  Sha256 hash;
  hash.blocks = fastest_sha256_blocks();
  return hash;
}

// The instructions' own procedure, for tests on a processor that has them.
void sha256_instruction_blocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count);
