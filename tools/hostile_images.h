#pragma once
// Sector images whose headers claim far more than their files hold, or than a diskette carries,
// and images at the edge of what the readers take: for the bounds tests and for measuring a read
// of each through the program (tools/write_hostile_images).

#include <cstdint>
#include <string>
#include <vector>

#include "images/diskette_image.h"

struct HostileImage {
  std::string name;  // a file name, its extension the format's
  std::vector<std::uint8_t> bytes;
};

// D88, 16 MB: its 164 track entries all at one track of a million empty sectors.
HostileImage d88_one_track_everywhere();
// D88: one entry at that track.
HostileImage d88_track_of_a_million_sectors();
// D88: 164 tracks of 255 empty sectors, the most a D88 can hold.
HostileImage d88_fullest();
// D88: 164 tracks of 8 sectors of 8 KB, the most sector data a D88 can hold (11 MB).
HostileImage d88_most_data();
// IMD: 512 tracks that each claim 255 sectors of 8 KB filled with one byte (2 MB a track).
HostileImage imd_tracks_of_255_fills();
// IMD: 512 tracks of 255 sectors, 8 of them 8 KB fills and the rest without data: the most
// sectors and sector data an image can have, from a file of 268 KB.
HostileImage imd_fullest();
// TD0: 512 tracks of 254 sectors (the most it counts) of 16 KB, each a repeated pair of 13 bytes that expands to
// 16 KB to have its CRC checked (2 GB in all).
HostileImage td0_16kb_pairs();
// TD0 with advanced compression: 260 tracks of 8 raw sectors of 8 KB, which unpack to 17 MB.
HostileImage td0_stream_past_16mb();
// TD0 with advanced compression: 512 tracks of 254 sectors without data.
HostileImage td0_fullest();
// EDSK: a disc information block that claims 204 tracks of 65,280 bytes, and nothing after it.
HostileImage edsk_tracks_claimed();
// EDSK: 204 tracks of 29 sectors without data.
HostileImage edsk_fullest();

// Tracks at the places of a diskette, cylinder by cylinder, each of that many sectors of one
// size code (records 1 up) that all hold one block of 00h.
Diskette tracks_of_one_block(std::size_t tracks, std::size_t sectors, std::uint8_t size_code);

// All of them, in the order above.
std::vector<HostileImage> hostile_images();
