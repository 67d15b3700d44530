/*
 * Hashes a stream of bytes piece by piece. A Sha256 record starts ready for use; sha256_add sends
 * whole blocks straight from the caller's bytes to the function in the record's blocks pointer and
 * keeps only an unfinished block back. sha256_finish pads through that same sha256_add and then
 * writes the state out as the digest, so it comes once, after the last piece, and a new message
 * needs a fresh record. sha256_of does all of this in one call.
 */
#pragma once
// SHA-256 (FIPS 180-4) as plain procedures over a state record: start, add bytes in pieces of any
// size, finish with the 32-byte digest. The batch's manifest holds the digests of images and
// files, which any sha256sum checks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

// Runs the compression function over count whole 64-byte blocks.
using Sha256Blocks = void (*)(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count);

// Declared ahead of its body because Sha256 takes it as a default, while the body needs compress,
// defined further down.
constexpr void sha256_portable_blocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                                      std::size_t count);

struct Sha256 {
  std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> pending{};  // the bytes of a block not yet whole
  // Between calls this is 0 to 63: a block that reaches 64 is compressed at once.
  std::size_t pending_count = 0;
  std::uint64_t length = 0;  // every byte added, in bytes
  // The processor's instructions where it has them (platform/sha256_blocks.h).
  Sha256Blocks blocks = sha256_portable_blocks;
};

namespace sha256_detail {

inline constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be 1 to 31, since a shift by 32 is undefined; the callers here use 2 to 25.
constexpr std::uint32_t rotate_right(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

constexpr std::uint32_t big_endian_word(const std::uint8_t* bytes) {
  // Each byte is widened to unsigned before its shift; left alone it would become a signed int,
  // and 80h or more shifted by 24 would reach the sign bit.
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// One 64-byte block into the state.
constexpr void compress(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::uint32_t w[64] = {};
  for (int t = 0; t < 16; ++t) w[t] = big_endian_word(block + 4 * t);
  // Each word draws on those 2, 7, 15 and 16 places back, so they must be made in rising order.
  // The sums wrap modulo 2^32, as the algorithm requires.
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + choice + round_constants[t] + w[t];
    const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = sum0 + majority;
    // The order matters: each variable takes its neighbour's value before that neighbour is
    // overwritten, and t1 and t2 already hold what was needed of the old ones.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Added to the old state, not put in its place, so that each block's result depends on all
  // blocks before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace sha256_detail

constexpr void sha256_portable_blocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                                      std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) sha256_detail::compress(state, blocks + 64 * i);
}

// With 60 bytes pending and 100 added, 4 complete the block, 64 go directly as one block and 32
// are left pending.
constexpr void sha256_add(Sha256& hash, std::span<const std::uint8_t> bytes) {
  hash.length += bytes.size();
  std::size_t at = 0;
  if (hash.pending_count > 0) {
    while (hash.pending_count < 64 && at < bytes.size()) hash.pending[hash.pending_count++] = bytes[at++];
    // The input ran out before the block was full, so it waits for the next call.
    if (hash.pending_count < 64) return;
    hash.blocks(hash.state, hash.pending.data(), 1);
    hash.pending_count = 0;
  }
  const std::size_t whole = (bytes.size() - at) / 64;
  if (whole > 0) hash.blocks(hash.state, bytes.data() + at, whole);
  at += 64 * whole;
  while (at < bytes.size()) hash.pending[hash.pending_count++] = bytes[at++];
}

// The digest of every byte added; the state is used up.
constexpr Sha256Digest sha256_finish(Sha256& hash) {
  // Taken before the padding, which sha256_add counts into length too.
  const std::uint64_t bits = hash.length * 8;
  std::uint8_t padding[72] = {0x80};
  // Counts the 80h byte with the zeros after it, up to the 8 length bytes. With 3 pending it is
  // 53, and 3 + 53 + 8 = 64; with 60 pending the length no longer fits, so it is 60 and the total
  // 128, two blocks. The longest padding, at 56 pending, is 64 + 8 = 72 bytes.
  const std::size_t zeros = (hash.pending_count < 56 ? 56 : 120) - hash.pending_count;
  for (int i = 0; i < 8; ++i) padding[zeros + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  sha256_add(hash, std::span<const std::uint8_t>(padding, zeros + 8));
  Sha256Digest digest{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(hash.state[i] >> (24 - 8 * j));
  return digest;
}

// The record is taken by value, so a caller can pass one with another blocks function and its own
// copy stays unused.
constexpr Sha256Digest sha256_of(std::span<const std::uint8_t> bytes, Sha256 hash = {}) {
  sha256_add(hash, bytes);
  return sha256_finish(hash);
}

// 64 lower-case hexadecimal digits, as sha256sum writes them.
inline std::string sha256_hex(const Sha256Digest& digest) {
  constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const std::uint8_t byte : digest) {
    // High half first: A5h gives "a5".
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}
