#pragma once
// Image files damaged for tests, diskettes that reach the bounds of the readers, and the check
// that an IMD written of a diskette holds its sectors.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "images/diskette_image.h"

// The image with the values written over it from offset on.
std::vector<std::uint8_t> changed(std::vector<std::uint8_t> image, std::size_t offset,
                                  std::initializer_list<std::uint8_t> values);

// The first length bytes of the image.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> image, std::size_t length);

// The image with bit 0 of one byte inverted.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> image, std::size_t offset);

// Tracks in cylinder and head order from cylinder 0, each of 8 sectors of 8 KB (64 KB, as much
// as a track may hold) that share one block of 00h: 257 of them hold more than 16 MB.
Diskette tracks_of_8kb_sectors(int tracks);

// The IMD holds every track of the source but the missing ones, in cylinder and head order, and
// on each the sectors in their order with their IDs, density (where the source records one),
// marks, faults and data as a read returns it (a test assertion).
void expect_same_sectors(const Diskette& source, const Diskette& written);
