/*
 * Builds a CPC DSK image in two passes. The first makes the bytes of each track in order of
 * cylinder and head; the second writes the disk information block, which needs the track lengths
 * found by the first, and joins the tracks behind it. What the layout cannot hold throws before
 * any image is returned.
 */
#include "tools/edsk_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "base/little_endian.h"
#include "tools/diskette_image_writer.h"

namespace {

constexpr std::string_view extended_signature = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
constexpr std::string_view plain_signature = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
constexpr std::string_view creator = "tarvexin";
constexpr std::string_view track_signature = "Track-Info\r\n";
constexpr std::size_t block_size = 0x100;
// The table of track lengths has one byte a place, from 34h to the end of the disk information
// block: 256 - 52 = 204.
constexpr std::size_t most_places = 0x100 - 0x34;
// Sector entries of 8 bytes start at 18h of the track information block: (256 - 24) / 8 = 29.
constexpr std::size_t most_sectors = 29;
// A length table byte counts units of 256 bytes, so 255 units are the most it can tell.
constexpr std::size_t longest_track = 255 * 256;
constexpr std::uint8_t gap_3_length = 0x4E;
constexpr std::uint8_t filler_byte = 0xE5;

std::uint8_t data_rate_byte(int data_rate) {
  if (data_rate == 250 || data_rate == 300) return 1;
  if (data_rate == 500) return 2;
  if (data_rate == 1000) return 3;
  return 0;
}

// A track without sectors whose density is recorded gets 2, as no first sector says single
// density.
std::uint8_t recording_mode_byte(const DisketteTrack& track) {
  if (!track.density_recorded) return 0;
  return !track.sectors.empty() && track.sectors.front().single_density ? 1 : 2;
}

// The plain layout's slot: the smallest sector length that holds the longest data of the track,
// which for a formatted track is its largest sector.
std::uint8_t slot_size_code(const DisketteTrack& track) {
  std::size_t longest = 0;
  for (const DisketteSector& sector : track.sectors) longest = std::max(longest, sector.data_length);
  // With 300 bytes as the longest data, 128 and 256 are too short and 512 holds it, so the code is
  // 2. A track without sectors stays at code 0.
  std::uint8_t code = 0;
  while (sector_length(code) < longest) ++code;
  return code;
}

std::uint8_t st1_of(const DisketteSector& sector) {
  return static_cast<std::uint8_t>((sector.data_unavailable ? 0x01 : 0) | (sector.data_crc_error ? 0x20 : 0));
}

std::uint8_t st2_of(const DisketteSector& sector) {
  return static_cast<std::uint8_t>((sector.data_unavailable ? 0x01 : 0) | (sector.data_crc_error ? 0x20 : 0) |
                                   (sector.deleted_data ? 0x40 : 0));
}

// The bytes of one track, its information block and its sectors' data.
std::vector<std::uint8_t> track_bytes(const Diskette& diskette, const DisketteTrack& track, bool plain) {
  if (track.sectors.size() > most_sectors) throw std::invalid_argument("more sectors than a track information block lists");
  std::vector<std::uint8_t> out(block_size, 0);
  std::copy(track_signature.begin(), track_signature.end(), out.begin());
  out[0x10] = static_cast<std::uint8_t>(track.cylinder);
  out[0x11] = static_cast<std::uint8_t>(track.head);
  out[0x12] = plain ? 0 : data_rate_byte(track.data_rate);
  out[0x13] = plain ? 0 : recording_mode_byte(track);
  out[0x14] = slot_size_code(track);
  out[0x15] = static_cast<std::uint8_t>(track.sectors.size());
  out[0x16] = gap_3_length;
  out[0x17] = filler_byte;
  std::size_t entry = 0x18;
  for (const DisketteSector& sector : track.sectors) {
    // Plain entries carry no length of their own, so even an unavailable sector fills its slot;
    // otherwise the sectors after it would be read from the wrong place.
    const std::size_t length = plain ? sector_length(out[0x14]) : sector.data_unavailable ? 0 : sector.data_length;
    if (length > 0xFFFF) throw std::invalid_argument("sector data longer than a data length holds");
    out[entry + 0] = sector.id.cylinder;
    out[entry + 1] = sector.id.head;
    out[entry + 2] = sector.id.record;
    out[entry + 3] = sector.id.size_code;
    out[entry + 4] = st1_of(sector);
    out[entry + 5] = st2_of(sector);
    if (!plain) {
      out[entry + 6] = static_cast<std::uint8_t>(length);
      out[entry + 7] = static_cast<std::uint8_t>(length >> 8);
    }
    entry += 8;
    // The data goes behind the information block in the order of the entries, the only link
    // between the two. The entry is addressed by index because this insert may move the buffer.
    const std::vector<std::uint8_t> bytes = sector_bytes(diskette, sector, length);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Null when the place has no track. The search goes on after a match so that a second track at the
// same place is refused instead of being left out of the image.
const DisketteTrack* track_at(const Diskette& diskette, int cylinder, int head) {
  const DisketteTrack* found = nullptr;
  for (const DisketteTrack& track : diskette.tracks)
    if (track.cylinder == cylinder && track.head == head) {
      if (found != nullptr) throw std::invalid_argument("two tracks at one place");
      found = &track;
    }
  return found;
}

}  // namespace

std::vector<std::uint8_t> edsk_image(const Diskette& diskette, const EdskWriting& writing) {
  int cylinders = 0, sides = 1;
  for (const DisketteTrack& track : diskette.tracks) {
    // Cylinder 254 is the last because the count, one more, must fit the single byte at 30h.
    if (track.cylinder < 0 || track.cylinder > 254 || track.head < 0 || track.head > 1)
      throw std::invalid_argument("a track beyond the places a CPC DSK holds");
    cylinders = std::max(cylinders, track.cylinder + 1);
    if (track.head == 1) sides = 2;
  }
  // A diskette without tracks has 0 places and becomes the disk information block alone.
  const std::size_t places = static_cast<std::size_t>(cylinders * sides);
  if (!writing.plain && places > most_places) throw std::invalid_argument("more tracks than the track length table holds");

  std::vector<std::vector<std::uint8_t>> tracks;
  std::size_t plain_length = 0;
  for (std::size_t index = 0; index < places; ++index) {
    // With two sides the heads alternate, so index 5 is cylinder 2, head 1. This empty track also
    // supplies the block that the plain layout writes for a place the record lacks.
    DisketteTrack absent;
    absent.cylinder = static_cast<int>(index) / sides;
    absent.head = static_cast<int>(index) % sides;
    const DisketteTrack* track = track_at(diskette, absent.cylinder, absent.head);
    if (track == nullptr && !writing.plain) {
      tracks.emplace_back();  // not formatted: length 0, no block
      continue;
    }
    std::vector<std::uint8_t> bytes = track_bytes(diskette, track != nullptr ? *track : absent, writing.plain);
    // A block of 256 bytes with 300 bytes of data is 556 bytes, and grows to 768, 3 units.
    bytes.resize((bytes.size() + 255) / 256 * 256, 0);  // whole units of the length table
    if (bytes.size() > longest_track) throw std::invalid_argument("a track longer than a CPC DSK holds");
    plain_length = std::max(plain_length, bytes.size());
    tracks.push_back(std::move(bytes));
  }

  std::vector<std::uint8_t> out(block_size, 0);
  const std::string_view signature = writing.plain ? plain_signature : extended_signature;
  std::copy(signature.begin(), signature.end(), out.begin());
  std::copy(creator.begin(), creator.end(), out.begin() + 0x22);
  out[0x30] = static_cast<std::uint8_t>(cylinders);
  out[0x31] = static_cast<std::uint8_t>(sides);
  if (writing.plain) {
    out[0x32] = static_cast<std::uint8_t>(plain_length);
    out[0x33] = static_cast<std::uint8_t>(plain_length >> 8);
  }
  // Plain tracks can be padded only now that the longest is known. Extended ones keep their own
  // length, and an unformatted place leaves 0 in the table and adds no bytes.
  for (std::size_t index = 0; index < tracks.size(); ++index) {
    std::vector<std::uint8_t>& bytes = tracks[index];
    if (writing.plain)
      bytes.resize(plain_length, 0);
    else
      out[0x34 + index] = static_cast<std::uint8_t>(bytes.size() / 256);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}
