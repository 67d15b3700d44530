#pragma once
// The bytes of host files read one after the other, and their SHA-256: what a manifest says of an
// image (a KryoFlux set is the files of its tracks in the order of their names).

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/sha256.h"

struct FilesDigest {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};

// What the host refused: the errno (or not_a_regular_file, platform/host_write.h) and the file.
struct DigestRefusal {
  int error = 0;
  std::string path;
};

// Regular files and devices are read to their end (a character device as far as an image of one
// is read); anything else is refused without waiting on it, as an image would be. The files are
// hashed as they are read.
Result<FilesDigest, DigestRefusal> digest_files(const std::vector<std::string>& paths);

// Regular files of at most `most_held` bytes together are read into `bytes` (which keeps its room
// from one call to the next): true. Other files are only opened, to see that they may be read:
// false, and nothing is read.
Result<bool, DigestRefusal> read_files(const std::vector<std::string>& paths, std::vector<std::uint8_t>& bytes,
                                       std::uint64_t most_held);
