// Writes the seed inputs of the fuzz targets, made with the project's diskette builders and
// image writers, each target's into a folder of the target's name below the given folder:
//   write_fuzz_seeds FOLDER
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "base/sha256.h"
#include "driver/manifest.h"
#include "images/teledisk_compression.h"
#include "tests/fuzz/conversion_input.h"
#include "tests/fuzz/label_cylinders.h"
#include "tests/fuzz/listing_input.h"
#include "tests/fuzz/salvage_input.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/flux_writer.h"
#include "tools/host_text.h"
#include "tools/hostile_images.h"
#include "tools/record_sets.h"
#include "tools/sample_diskette.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int data_sector_sizes[] = {256, 512, 1024};

// Every type but Diskette 2D, with each of its data sector sizes.
constexpr struct {
  DisketteType type;
  int data_sector_size;
  const char* tag;
} other_types[] = {
    {DisketteType::diskette_1, 128, "d1-128"}, {DisketteType::diskette_1, 256, "d1-256"},
    {DisketteType::diskette_1, 512, "d1-512"}, {DisketteType::diskette_2, 128, "d2-128"},
    {DisketteType::diskette_2, 256, "d2-256"},
};

class SeedFolder {
 public:
  SeedFolder(const std::string& parent, const std::string& target) : folder_(parent + "/" + target) {
    std::filesystem::create_directories(folder_);
  }
  void add(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the seed " + folder_ + "/" + name);
  }

 private:
  std::string folder_;
};

// Every sector of its own bytes, so that images and round trips show where each one went.
Diskette patterned(Diskette diskette) {
  for (DisketteTrack& track : diskette.tracks)
    for (DisketteSector& sector : track.sectors) {
      if (track.cylinder == 0 && track.head == 0 && sector.id.record == 7) continue;
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] =
            static_cast<std::uint8_t>(sector.id.record % 5 == 0 ? track.cylinder + sector.id.record : i * 7 + sector.id.record);
    }
  return diskette;
}

// Every sector but the volume label of bytes that follow no pattern, but for blanks that make
// Teledisk keep a sector as runs of pairs and literal bytes: every third sector begins with a
// run of them, every third after it has 20 after every 12 bytes.
Diskette with_noise(Diskette diskette) {
  std::minstd_rand noise(1990);
  for (DisketteTrack& track : diskette.tracks)
    for (DisketteSector& sector : track.sectors) {
      if (track.cylinder == 0 && track.head == 0 && sector.id.record == 7) continue;
      const std::size_t blank = sector.id.record % 3 == 0 ? sector.data_length / 2 + sector.id.record % 16 : 0;
      const bool stripes = sector.id.record % 3 == 1;
      for (std::size_t i = 0; i < sector.data_length; ++i)
        diskette.data[sector.data_offset + i] =
            i < blank || (stripes && i % 32 >= 12) ? 0x40 : static_cast<std::uint8_t>(noise() >> 8);
    }
  return diskette;
}

// Sectors Teledisk keeps but a read never asks for (16 KB with data, 32 KB and 16 KB without),
// an ID twice without data, and one track twice.
Diskette td0_sizes_and_places() {
  Diskette diskette = tracks_of_one_block(1, 2, 7);
  DisketteTrack& track = diskette.tracks[0];
  for (const SectorId id : {SectorId{0, 0, 3, 8}, SectorId{0, 0, 4, 7}, SectorId{0, 0, 5, 1}, SectorId{0, 0, 5, 1}})
    track.sectors.push_back({.id = id, .data_unavailable = true});
  diskette.tracks.push_back(diskette.tracks[0]);
  return diskette;
}

// A TD0 image without a comment whose first sector is kept as runs, its block given a byte more
// than its fragments: a fragment cut after its kind.
Bytes with_fragment_cut(const Bytes& image) {
  constexpr std::size_t block = 12 + 4 + 6;  // the header, the track header, the sector header
  Bytes cut_fragment = image;
  const std::size_t length = cut_fragment[block] | cut_fragment[block + 1] << 8;
  if (cut_fragment[block + 2] != 2) throw std::runtime_error("the first TD0 sector of the seed is not kept as runs");
  cut_fragment.insert(cut_fragment.begin() + static_cast<std::ptrdiff_t>(block + 2 + length), 0x00);
  cut_fragment[block] = static_cast<std::uint8_t>(length + 1);
  cut_fragment[block + 1] = static_cast<std::uint8_t>((length + 1) >> 8);
  return cut_fragment;
}

// The first bytes of an image.
Bytes cut(const Bytes& image, std::size_t length) { return Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)); }

// A TD0 track header at at with another head byte, its CRC made again.
Bytes with_td0_track_header(Bytes image, std::size_t at, std::uint8_t head) {
  image[at + 2] = head;
  image[at + 3] = static_cast<std::uint8_t>(teledisk_crc(std::span(image).subspan(at, 3)));
  return image;
}


// The marks and faults an image can record, a sector of another length (a length table in IMD),
// a sector ID of another cylinder (a cylinder map) and a track without sectors.
Diskette with_faults(Diskette diskette) {
  put_image_faults(diskette);
  return diskette;
}

Diskette faulted(int data_sector_size) {
  return with_faults(patterned(formatted_exchange_diskette(data_sector_size, 3)));
}

// What the extended CPC DSK adds: a data rate on every track, a weak sector kept as two readings
// that differ, data shorter than the sector, and a track that was not formatted.
Diskette with_readings(Diskette diskette) {
  for (DisketteTrack& track : diskette.tracks) track.data_rate = 500;
  DisketteSector& weak = sector_at(diskette, 1, 0, 5);
  Bytes readings = sector_bytes(diskette, weak, weak.data_length);
  readings.insert(readings.end(), readings.begin(), readings.end());
  readings.back() ^= 0xFF;
  weak.data_offset = diskette.data.size();
  weak.data_length = readings.size();
  weak.data_crc_error = true;
  diskette.data.insert(diskette.data.end(), readings.begin(), readings.end());
  sector_at(diskette, 1, 0, 6).data_length /= 2;
  sector_at(diskette, 1, 0, 6).data_crc_error = true;
  remove_track(diskette, 2, 0);
  return diskette;
}

void write_image_reader_seeds(const std::string& parent) {
  const SeedFolder imd(parent, "imd_reader_fuzzer"), d88(parent, "d88_reader_fuzzer"), raw(parent, "raw_reader_fuzzer"),
      td0(parent, "td0_reader_fuzzer"), edsk(parent, "edsk_reader_fuzzer");
  const auto with_mode = [](std::uint8_t mode, const Bytes& image) {
    Bytes input = {mode};
    input.insert(input.end(), image.begin(), image.end());
    return input;
  };
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const Diskette sound = patterned(formatted_exchange_diskette(size, 2));
    const Diskette damaged = faulted(size);
    for (const auto& [kind, diskette] : {std::pair{"sound", &sound}, std::pair{"faulted", &damaged}}) {
      const std::string name = std::string(kind) + "-" + tag;
      imd.add(name, imd_image(*diskette));
      imd.add(name + "-compressed", imd_image(*diskette, {.compress = true}));
      imd.add(name + "-maps", imd_image(*diskette, {.compress = true, .cylinder_map = true, .head_map = true}));
      d88.add(name, d88_image(*diskette));
      edsk.add(name, edsk_image(*diskette));
      edsk.add(name + "-plain", edsk_image(*diskette, {.plain = true}));
      d88.add(name + "-odd-writer", d88_image(*diskette, {.short_track_table = true, .tracks_in_reverse = true,
                                                          .absent_tracks_at_end = true, .big_endian_sector_counts = true}));
    }
    edsk.add("readings-" + tag, edsk_image(with_readings(damaged)));
    Bytes two_disks = d88_image(sound);
    const Bytes second = d88_image(formatted_exchange_diskette(size, 1));
    two_disks.insert(two_disks.end(), second.begin(), second.end());
    d88.add("two-disks-" + tag, two_disks);
    Bytes unnamed = d88_image(sound);
    std::fill_n(unnamed.begin(), 17, 'A');  // a name without its closing 00h: no D88
    d88.add("name-without-end-" + tag, unnamed);
    // The TD0 target's first byte: even for the file as it is, odd for an image to be packed.
    // Blank sectors keep the images small (one repeated pair each), which packing them needs;
    // sectors of their own bytes come packed.
    const Diskette blank = with_faults(formatted_exchange_diskette(size, 3));
    td0.add("sound-advanced-" + tag, with_mode(0, td0_image(sound, {.advanced_compression = true})));
    td0.add("faulted-advanced-" + tag, with_mode(0, td0_image(damaged, {.advanced_compression = true})));
    td0.add("blank-faulted-" + tag, with_mode(0, td0_image(blank)));
    td0.add("blank-faulted-to-pack-" + tag, with_mode(1, td0_image(blank, {.comment = false})));
    Diskette copies = blank;
    DisketteSector copy = copies.tracks[2].sectors[0];
    copy.data_crc_error = true;
    copies.tracks[2].sectors.insert(copies.tracks[2].sectors.begin(), copy);
    td0.add("copies-" + tag, with_mode(0, td0_image(copies)));
    raw.add("compact-" + tag, raw_image(sound, RawLayout::compact));
    raw.add("padded-" + tag, raw_image(sound, RawLayout::padded));
  }
  Diskette single_density;
  for (int cylinder = 0; cylinder < 3; ++cylinder) add_formatted_track(single_density, cylinder, 0, true, 0, 26);
  constexpr std::uint8_t volume_mark[] = {0xE5, 0xD6, 0xD3, 0xF1};
  put_sector_bytes(single_density, 0, 0, 7, volume_mark);
  raw.add("single-density", raw_image(single_density, RawLayout::compact));
  for (const auto& other : other_types) {
    const Diskette diskette = patterned(formatted_diskette(other.type, other.data_sector_size, 3));
    raw.add(std::string("compact-") + other.tag, raw_image(diskette, RawLayout::compact));
    raw.add(std::string("padded-") + other.tag, raw_image(diskette, RawLayout::padded));
    imd.add(other.tag, imd_image(diskette));
    d88.add(other.tag, d88_image(diskette));
    edsk.add(std::string("plain-") + other.tag, edsk_image(diskette, {.plain = true}));
    td0.add(other.tag, with_mode(0, td0_image(diskette, {.advanced_compression = true})));
  }
  td0.add("cylinder-0-raw", with_mode(0, td0_image(formatted_exchange_diskette(256, 1), {.repeat_methods = false})));
  // Sectors of bytes that do not repeat: their 40 KB pack into as many symbols, enough for the
  // Huffman tree's counts to be halved and the tree rebuilt, which 32,768 symbols bring.
  const Diskette noisy = with_noise(formatted_exchange_diskette(512, 4));
  td0.add("noisy-advanced", with_mode(0, td0_image(noisy, {.advanced_compression = true})));
  td0.add("noisy-to-pack", with_mode(1, td0_image(noisy, {.comment = false})));
  // Beyond the bounds of a track, and the header's rarer values.
  const Diskette beyond_data = tracks_of_one_block(1, 9, 6);
  imd.add("track-beyond-64kb", imd_image(beyond_data, {.compress = true}));
  d88.add("track-beyond-64kb", d88_image(beyond_data));
  d88.add("track-beyond-255-sectors", d88_image(tracks_of_one_block(1, 256, 0)));
  Diskette held_short = beyond_data;  // sectors of 8 KB with no byte of data: a read returns 72 KB
  for (DisketteSector& sector : held_short.tracks[0].sectors) sector.data_length = 0;
  edsk.add("track-beyond-64kb", edsk_image(held_short));
  td0.add("track-beyond-64kb", with_mode(0, td0_image(beyond_data)));
  const Bytes small = td0_image(formatted_exchange_diskette(256, 1), {.comment = false});
  td0.add("second-volume", with_mode(0, with_td0_header_byte(small, 2, 1)));
  td0.add("old-advanced", with_mode(0, with_td0_header_byte(with_advanced_compression(small), 4, 15)));
  td0.add("1-mbit", with_mode(0, with_td0_header_byte(small, 5, 0x04)));
  td0.add("fm-every-track", with_mode(0, with_td0_header_byte(small, 5, 0x82)));
  // Cut at the first track, inside its header, its first sector header and its first block's
  // length; cut inside the comment.
  for (std::size_t length : {12, 14, 19, 23}) td0.add("cut-" + std::to_string(length), with_mode(0, cut(small, length)));
  td0.add("cut-in-the-comment", with_mode(0, cut(td0_image(formatted_exchange_diskette(256, 1)), 17)));
  td0.add("head-byte-02h", with_mode(0, with_td0_track_header(small, 12, 0x02)));
  td0.add("sizes-and-places", with_mode(0, td0_image(td0_sizes_and_places())));
  td0.add("fragment-cut", with_mode(0, with_fragment_cut(td0_image(noisy, {.comment = false}))));
  // 1,025 sectors of 16 KB, each a repeated pair, expand to more than 16 MB.
  td0.add("16kb-pairs", with_mode(0, td0_image(tracks_of_one_block(5, 254, 7), {.comment = false})));
  // A raw dump cut after the volume label's mark, and single density dumps of two heads: sound,
  // of an odd number of tracks, and of more tracks than two sides hold.
  const Bytes single_density_dump = raw_image(single_density, RawLayout::compact);
  raw.add("cut-after-the-mark", Bytes(single_density_dump.begin(), single_density_dump.begin() + 6 * 128 + 8));
  for (int tracks : {78, 79, 156}) {
    Bytes dump = single_density_dump;
    dump.resize(static_cast<std::size_t>(tracks) * 26 * 128, 0x40);
    raw.add("single-density-" + std::to_string(tracks) + "-tracks", dump);
  }
}

// Flux seeds stay small: two cylinders of three sectors a track, revolutions no longer than
// their sectors, the marks and faults of the record and the weak and conflicting sectors of flux.
Diskette small_flux_diskette(int data_sector_size) {
  Diskette diskette = faulted(data_sector_size);
  std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 2; });
  for (DisketteTrack& track : diskette.tracks)
    std::erase_if(track.sectors, [](const DisketteSector& sector) { return sector.id.record > 4 || sector.id.record == 1; });
  return diskette;
}

const FluxWriting seed_writings[] = {
    {.revolutions = 1, .short_revolutions = true},
    {.revolutions = 3, .drive_rpm = 300, .jitter_ns = 120, .weak = {{1, 0, 2}}, .conflicting = {{1, 1, 2}}, .short_revolutions = true},
};

// The decoder's own input: a byte of mode (bit 0 cells, bit 1 every revolution, bits 2-4
// revolutions - 1, bits 5-7 when a stop is asked for), a byte of tick, then the intervals.
Bytes decoder_input(const TrackFlux& flux, bool cells, int revolutions, std::uint8_t tick) {
  Bytes input = {static_cast<std::uint8_t>((cells ? 1 : 0) | (revolutions - 1) << 2), tick};
  for (std::uint32_t interval : flux.intervals) {
    if (interval < 0xF0) {
      input.push_back(static_cast<std::uint8_t>(interval));
    } else {
      input.insert(input.end(), {0xFF, static_cast<std::uint8_t>(interval >> 16), static_cast<std::uint8_t>(interval >> 8),
                                 static_cast<std::uint8_t>(interval)});
    }
  }
  return input;
}

// The decoder's input with more bits of its mode byte set.
Bytes with_mode(Bytes input, std::uint8_t bits) {
  input[0] |= bits;
  return input;
}

// The stream with "sck=" in its hardware text saying 1 Hz, in as many characters.
Bytes with_sample_clock_of_1_hz(Bytes stream) {
  const std::string_view clock = "sck=24027428.5714285", slow = "sck=00000001.0000000";
  const auto at = std::search(stream.begin(), stream.end(), clock.begin(), clock.end());
  if (at == stream.end()) throw std::runtime_error("no sample clock in the writer's KryoFlux stream");
  std::copy(slow.begin(), slow.end(), at);
  return stream;
}

// The KryoFlux target's input: the byte that picks the file named (bit 7: under a name of no
// set), then each file as its place (cylinder x 2 + head, from its name NN.S.raw), a 16-bit
// length and its bytes.
Bytes kryoflux_input(const std::map<std::string, Bytes>& set, std::uint8_t choice) {
  Bytes input = {choice};
  for (const auto& [name, stream] : set) {
    if (stream.size() > 0xFFFF) throw std::runtime_error("a KryoFlux seed stream longer than 64 KB: " + name);
    const std::string_view place(name.data() + name.size() - 8, 4);  // "NN.S"
    input.push_back(static_cast<std::uint8_t>(((place[0] - '0') * 10 + (place[1] - '0')) * 2 + (place[3] - '0')));
    input.push_back(static_cast<std::uint8_t>(stream.size()));
    input.push_back(static_cast<std::uint8_t>(stream.size() >> 8));
    input.insert(input.end(), stream.begin(), stream.end());
  }
  return input;
}

// The input of the SCP and HFE targets: a byte of how the file is cut (0: whole), then the file.
Bytes read_whole(Bytes file) {
  file.insert(file.begin(), 0);
  return file;
}

// The file's first bytes, claiming a size of as many 4 KB more as make up the whole file.
Bytes cut_while_read(const Bytes& file, std::size_t held) {
  Bytes input = read_whole(cut(file, held));
  input[0] = static_cast<std::uint8_t>((file.size() - held + 4095) / 4096);
  return input;
}

// The file with bytes from at on replaced.
Bytes with_bytes(Bytes file, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

Bytes with_le32(Bytes file, std::size_t at, std::uint32_t value) {
  store_le32(file, at, value);
  return file;
}

// The small flux diskette's tracks of cylinder 0 on the heads given.
Diskette cylinder_0(std::initializer_list<int> heads) {
  Diskette diskette = small_flux_diskette(256);
  std::erase_if(diskette.tracks, [&](const DisketteTrack& track) {
    return track.cylinder != 0 || std::find(heads.begin(), heads.end(), track.head) == heads.end();
  });
  return diskette;
}

// Small SCP files, each cut in its signature or header or with one field of the header, the
// track table, a track header or the flux changed; and files cut short while they are read, in
// the signature and in the first revolution.
void write_scp_field_seeds(const SeedFolder& scp) {
  constexpr std::size_t revolutions_at = 5, start_at = 6, end_at = 7, flags_at = 8, width_at = 9, heads_at = 0x0A;
  constexpr std::size_t table_at = 0x10;
  const FluxWriting writing = {.revolutions = 2, .short_revolutions = true};
  const Bytes one = scp_image(cylinder_0({0}), writing), two = scp_image(cylinder_0({0, 1}), writing);
  // Track 0's header, and its revolutions' entries of duration, words and offset from it.
  const std::size_t track_at = read_le32(one, table_at), second_track_at = read_le32(two, table_at + 4);
  const std::size_t first_revolution = track_at + 4, second_revolution = first_revolution + 12;
  const std::size_t flux_at = track_at + read_le32(one, first_revolution + 8);
  const struct {
    const char* name;
    Bytes file;
  } seeds[] = {
      {"one-track", one},
      {"no-revolutions", with_bytes(one, revolutions_at, {0})},
      {"signature-cut", cut(one, 2)},
      {"header-cut", cut(one, 0x100)},
      {"cells-of-8-bits", with_bytes(one, width_at, {8})},
      {"cells-of-16-bits", with_bytes(one, width_at, {16})},
      {"extended", with_bytes(one, flags_at, {static_cast<std::uint8_t>(one[flags_at] | 0x40)})},
      {"not-index-cued", with_bytes(one, flags_at, {static_cast<std::uint8_t>(one[flags_at] & ~1)})},
      {"not-index-cued-of-one-revolution",
       with_bytes(with_bytes(one, flags_at, {static_cast<std::uint8_t>(one[flags_at] & ~1)}), revolutions_at, {1})},
      {"heads-of-3", with_bytes(one, heads_at, {3})},
      {"start-after-end", with_bytes(one, start_at, {2, 1})},
      {"end-past-the-table", with_bytes(one, end_at, {168})},
      {"tracks-named-not-held", with_bytes(one, end_at, {5})},
      {"both-heads-tracks-named-not-held", with_bytes(two, end_at, {5})},
      // One head, its tracks in consecutive entries, numbered as their places in the table of both.
      {"head-1-consecutive", with_bytes(with_bytes(with_bytes(two, heads_at, {2}), track_at + 3, {1}), second_track_at + 3, {3})},
      {"head-0-consecutive", with_bytes(two, heads_at, {1})},
      {"head-0-consecutive-tracks-named-not-held", with_bytes(with_bytes(two, heads_at, {1}), end_at, {5})},
      {"head-0-consecutive-of-another-track", with_bytes(with_bytes(two, heads_at, {1}), second_track_at + 3, {7})},
      {"track-in-the-header", with_le32(one, table_at, 0x20)},
      {"track-past-the-end", with_le32(one, table_at, 0xFFFFFF00)},
      {"track-header-not-trk", with_bytes(one, track_at, {'X'})},
      {"track-header-of-another-track", with_bytes(one, track_at + 3, {7})},
      {"flux-from-past-the-end", with_le32(one, second_revolution + 8, 0xFFFFFF00)},
      {"flux-past-the-end", with_le32(one, second_revolution + 4, 0x7FFFFFFF)},
      {"revolutions-sharing-flux", with_le32(one, second_revolution + 8, read_le32(one, first_revolution + 8))},
  };
  for (const auto& seed : seeds) scp.add("field-" + std::string(seed.name), read_whole(seed.file));
  // Overflow words alone for more than a second of 25 ns ticks: the first revolution ends there.
  Bytes overflow = one;
  std::fill_n(overflow.begin() + static_cast<std::ptrdiff_t>(flux_at), 2 * 700, 0);
  scp.add("field-overflow-words-alone", read_whole(overflow));
  scp.add("cut-while-read", cut_while_read(one, flux_at + 2000));
  scp.add("cut-in-the-signature", cut_while_read(one, 2));
}

// Small HFE files cut in their header or with a field of it changed, or opcodes of v3 put into the cells of
// cylinder 0 head 0: at its start a skip of 3 cells before weak cells, of 1 before a byte of
// cells, then weak cells; a skip of none; an opcode of no meaning; at its end an opcode without
// its argument, a skip without its byte. And files cut short while they are read, in the
// signature and in the cylinder's blocks.
void write_hfe_field_seeds(const SeedFolder& hfe) {
  constexpr std::size_t cylinders_at = 9, bitrate_at = 0x0C, list_at = 512;
  constexpr std::uint8_t skip_bits = 0xCF, bitrate = 0x4F, random = 0x2F;
  constexpr std::uint8_t one_reversed = 0x80, three_reversed = 0xC0;
  const Diskette diskette = cylinder_0({0, 1});
  const FluxWriting writing = {.revolutions = 1, .short_revolutions = true};
  const Bytes v1 = hfe_image(diskette, HfeVersion::v1, writing), v3 = hfe_image(diskette, HfeVersion::v3, writing);
  // Head 0's byte i of cylinder 0, from the track list: the halves of 512-byte blocks.
  const std::size_t track_at = std::size_t{read_le16(v3, list_at)} * 512, side_bytes = read_le16(v3, list_at + 2) / 2u;
  const auto head_0 = [&](std::size_t i) { return track_at + i / 256 * 512 + i % 256; };
  const auto with_cells = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes file = v3;
    for (const auto& [i, byte] : bytes) file[head_0(i)] = byte;
    return file;
  };
  const std::size_t first = 3;  // after the index and bit rate opcodes and the rate
  const std::size_t last = side_bytes - 1;
  const struct {
    const char* name;
    Bytes file;
  } seeds[] = {
      {"signature-cut", cut(v3, 6)},
      {"header-cut-before-the-track-list", cut(v3, 0x12)},
      {"101-cylinders", with_bytes(v3, cylinders_at, {101})},
      {"v1-of-no-bit-rate", with_bytes(v1, bitrate_at, {0, 0})},
      {"v3-skips", with_cells({{first, skip_bits}, {first + 1, three_reversed}, {first + 2, random},
                               {first + 3, skip_bits}, {first + 4, one_reversed}, {first + 5, 0x55}, {first + 6, random}})},
      {"v3-unknown-opcode", with_cells({{first, 0x1F}})},
      {"v3-skip-of-none", with_cells({{first, skip_bits}, {first + 1, 0x00}})},
      {"v3-ends-in-an-opcode", with_cells({{last, bitrate}})},
      {"v3-ends-in-a-skip", with_cells({{last - 1, skip_bits}, {last, three_reversed}})},
  };
  for (const auto& seed : seeds) hfe.add("field-" + std::string(seed.name), read_whole(seed.file));
  hfe.add("cut-while-read", cut_while_read(v3, track_at + 1000));
  hfe.add("cut-in-the-signature", cut_while_read(v3, 6));
}

void write_flux_seeds(const std::string& parent) {
  const SeedFolder scp(parent, "scp_reader_fuzzer"), hfe(parent, "hfe_reader_fuzzer"),
      kryoflux(parent, "kryoflux_reader_fuzzer"), decoder(parent, "flux_decoder_fuzzer");
  write_scp_field_seeds(scp);
  write_hfe_field_seeds(hfe);
  // Flux of no diskette: intervals of 0.5 to 5 us at random, on no grid of cells.
  std::minstd_rand noise(1990);
  Bytes unformatted = {0x08, 20};
  for (int i = 0; i < 12000; ++i) unformatted.push_back(static_cast<std::uint8_t>(20 + noise() % 181));
  decoder.add("unformatted-flux", unformatted);
  int n = 0;
  for (int size : {256, 1024}) {
    const Diskette diskette = small_flux_diskette(size);
    for (std::size_t w = 0; w < std::size(seed_writings); ++w) {
      const std::string tag = std::to_string(size) + "-" + std::to_string(w);
      const FluxWriting& writing = seed_writings[w];
      scp.add("scp-" + tag, read_whole(scp_image(diskette, writing)));
      hfe.add("v1-" + tag, read_whole(hfe_image(diskette, HfeVersion::v1, writing)));
      hfe.add("v3-" + tag, read_whole(hfe_image(diskette, HfeVersion::v3, writing)));
      const auto set = kryoflux_set(diskette, writing);
      kryoflux.add("set-" + tag, kryoflux_input(set, 0));
      kryoflux.add("set-named-by-its-last-" + tag, kryoflux_input(set, static_cast<std::uint8_t>(set.size() - 1)));
      auto gap = set;
      gap.erase(std::next(gap.begin()));
      kryoflux.add("set-with-a-track-missing-" + tag, kryoflux_input(gap, 0));
      // A stream that begins with its stream information rather than the hardware's text, and
      // one whose text gives a sample clock no drive has.
      const auto& [first_name, first_stream] = *set.begin();
      Bytes info_first = {0x0D, 0x01, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
      info_first.insert(info_first.end(), first_stream.begin(), first_stream.end());
      kryoflux.add("stream-information-first-" + tag, kryoflux_input({{first_name, info_first}}, 0));
      kryoflux.add("sample-clock-of-1-hz-" + tag, kryoflux_input({{first_name, with_sample_clock_of_1_hz(first_stream)}}, 0));
      // Each stream alone, under each of the target's names of no set in turn.
      for (const auto& [name, stream] : set)
        kryoflux.add(tag + "-" + name, kryoflux_input({{name, stream}}, static_cast<std::uint8_t>(0x80 | (n++ % 7) << 4)));
      for (const DisketteTrack& track : diskette.tracks) {
        const std::string place = tag + "-" + std::to_string(track.cylinder) + "." + std::to_string(track.head);
        // Flux at a tick of 25 ns (5 + 20); cells of 1 µs (250 x (1 + 3)).
        const Bytes flux = decoder_input(track_flux(diskette, track, writing, 25), false, writing.revolutions, 20);
        decoder.add("flux-" + place, flux);
        // Every revolution read (bit 1), and a stop asked for at the first chunk; on the track of
        // a weak sector, read again, at each later chunk the mode can name (bits 5-7).
        if (track.cylinder == 0 && track.head == 0) {
          decoder.add("every-revolution-flux-" + place, with_mode(flux, 0x02));
          decoder.add("stopped-1-flux-" + place, with_mode(flux, 0x20));
        }
        if (track.cylinder == 1 && track.head == 0 && w == 1)
          for (std::uint8_t stop = 2; stop < 8; ++stop)
            decoder.add("stopped-" + std::to_string(stop) + "-flux-" + place, with_mode(flux, static_cast<std::uint8_t>(stop << 5)));
        FluxWriting clean = writing;
        clean.jitter_ns = 0;
        clean.drive_rpm = clean.disk_rpm;
        decoder.add("cells-" + place, decoder_input(track_flux(diskette, track, clean, 1000), true, 1, 3));
      }
    }
  }
}

DataSetLabelFields label(const std::string& name, const std::string& block, const std::string& record,
                         const std::string& begin, const std::string& end, const std::string& spare = "",
                         const std::string& date = "") {
  DataSetLabelFields fields;
  fields.name = name;
  fields.block_length = block;
  fields.record_length = record;
  fields.extent_begin = begin;
  fields.end_of_data = end;
  fields.spare_bytes = spare;
  fields.creation_date = date;
  return fields;
}

// Labels whose fields a converter must not trust: signs, lengths beyond a block or a sector,
// spare bytes beyond the block, addresses off the diskette and names that are no file names.
const std::vector<DataSetLabelFields>& awkward_labels() {
  static const std::vector<DataSetLabelFields> labels = {
      label("TEST", "00800", "0080", "01001", "01013", "00000", "910315"),
      label("..\\X", "00256", "0080", "01001", "01002"),
      label("../X", "00256", "0080", "01001", "01002"),
      label("A/B", "00256", "0080", "01001", "01002"),
      label("\xC3\xBD\xC4", "00256", "0080", "01001", "01002"),  // katakana
      label("test", "00256", "0080", "01001", "01002"),
      label(link_entry, "00256", "0080", "01001", "01002"),
      label(read_only_file, "00256", "0080", "01001", "01002"),
      label(directory_entry, "00256", "0080", "01001", "01002"),
      label(pipe_entry, "00256", "0080", "01001", "01002"),
      label("BLANKREC", "00256", "", "01001", "01003"),
      label("NEGATIVE", "-0256", "-080", "01001", "01002"),
      label("PLUS", "+0256", "+080", "01001", "01002", "+0000"),
      label("SPARE", "00256", "0080", "01001", "01002", "99999"),
      label("LONGREC", "00080", "9999", "01001", "01002"),
      label("NOBLOCK", "00000", "0080", "01001", "01002"),
      label("CYL0", "00256", "0256", "00008", "00010"),
      label("BACKWARD", "00256", "0080", "02001", "01001"),
      // These two end the run with a disk error, so they come last.
      label("HUGE", "99999", "0001", "01001", "01002"),
      label("OFFDISK", "00256", "0080", "99999", "99999"),
  };
  return labels;
}

// The awkward labels over cylinder 0 and on into the extension cylinders, with gaps between them,
// under the volume label.
Bytes awkward_label_cylinders(const VolumeLabelFields& volume_label) {
  Diskette diskette = formatted_exchange_diskette(256, 4);
  put_volume_label(diskette, volume_label);
  int slot = 0;
  for (const DataSetLabelFields& fields : awkward_labels()) {
    put_data_set_label(diskette, label_slot(slot), fields);
    slot += 19;
  }
  return label_cylinders_of(diskette);
}

// The awkward labels of a diskette of the type, after the sample's.
Bytes sample_label_cylinders(DisketteType type, int data_sector_size) {
  Diskette diskette = sample_diskette(type, data_sector_size);
  for (std::size_t i = 0; i < awkward_labels().size(); ++i)
    put_data_set_label(diskette, label_slot(geometry_of(type, data_sector_size), static_cast<int>(5 + i)),
                       awkward_labels()[i]);
  return label_cylinders_of(diskette);
}

void write_label_area_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "label_area_fuzzer");
  const auto add = [&](const std::string& name, const Bytes& run) { seeds.add(name, label_area_input({}, false, run)); };
  const VolumeLabelFields volume_labels[] = {
      {"VOL1", "TARVEX", " ", "1"}, {"VOL1", "TARVEX", "3", "1"}, {"VOL1", "TARVEX", "0", "2"},
      {"VOL1", "TARVEX", " ", "3"}, {"VOL1", "TARVEX", "1", "2"}, {"VOL1", "TARVEX", "4", "1"},
      {"VOL1", "TARVEX", " ", " "}, {"VOL1", "TARVEX", "/", "1"},
  };
  int n = 0;
  for (const VolumeLabelFields& volume_label : volume_labels)
    add("labels-" + std::to_string(n++), awkward_label_cylinders(volume_label));
  add("sample", label_cylinders_of(sample_diskette(256)));
  for (const auto& other : other_types)
    add(std::string("sample-") + other.tag, sample_label_cylinders(other.type, other.data_sector_size));
  // A volume label that names no type: Diskette 2 of 512-byte sectors.
  Diskette no_type = formatted_exchange_diskette(256, 4);
  put_volume_label(no_type, volume_fields(DisketteType::diskette_2, 256));
  put_sector_bytes(no_type, 0, 0, 7, ebcdic_bytes("2"), 75);
  add("no-type", label_cylinders_of(no_type));
}

// Label cylinders harmed where the loading reaches them: the volume label with a CRC error or
// gone, with its track; sectors of cylinder 0 and of the extension cylinders with a CRC error,
// without data, marked deleted (with a CRC error too) or gone, and tracks gone; the head 1 of a
// Diskette 2 gone; and a loading asked to stop. Indexes in label_sectors' order: records 7 to 26
// of cylinder 0 head 0 from 0, then 26 sectors a track.
void write_label_area_harm_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "label_area_fuzzer");
  using enum LabelSectorHarm;
  const Bytes extended = awkward_label_cylinders({"VOL1", "TARVEX", "3", "1"});
  const struct {
    const char* name;
    std::vector<HarmedSector> harmed;
  } harms[] = {
      {"harmed-volume-label", {{crc_error, 0}, {no_data, 1}, {missing, 150}}},
      {"harmed-labels", {{crc_error, 21}, {deleted, 5}, {missing_track, 124}}},
      {"harmed-extensions", {{deleted_crc_error, 47}, {missing, 100}, {no_data, 180}}},
      {"harmed-volume-label-gone", {{missing, 0}}},
      {"harmed-track-0", {{missing_track, 3}}},
  };
  for (const auto& harm : harms) seeds.add(harm.name, label_area_input(harm.harmed, false, extended));
  seeds.add("stop", label_area_input({}, true, extended));
  seeds.add("harmed-d2-128",
            label_area_input({{missing_track, 20}, {crc_error, 3}}, false, sample_label_cylinders(DisketteType::diskette_2, 128)));
}

void write_record_text_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "record_text_fuzzer");
  const char* texts[] = {"10001 ﾔﾏﾀﾞ ｼｮｳｼﾞ  山田商事株式会社  東京都千代田区丸の内一丁目", "ﾀﾅｶ 田中運輸   ",
                         "渡辺薬局", "ABC 123"};
  int n = 0;
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL})
    for (const char* text : texts) {
      Bytes record = host_text(text, code);
      record.resize(record.size() + 9, 0x40);  // blanks after the text, in whatever state it ends
      seeds.add("text-" + std::to_string(n++), record);
    }
  // The bytes that change the state under some code, the double-byte blank, invalid halves, the
  // zero and the line break.
  seeds.add("telling", {0x28, 0x40, 0x40, 0x29, 0x0A, 0x42, 0xB0, 0xA1, 0x0A, 0x41, 0x1A, 0x70, 0xF0, 0x4F, 0x1A,
                        0x71, 0x74, 0x4F, 0x79, 0x40, 0x00, 0x15, 0x80, 0x80, 0xC1, 0x40, 0x40, 0x40});
  seeds.add("blanks", Bytes(80, 0x40));
  // Extension kanji of JEF and KEIS beside JIS X 0208 ones and the double-byte blank, and
  // katakana that UTF-8 makes three times as long.
  seeds.add("extensions", {0x28, 0x41, 0xA1, 0xB0, 0xA1, 0x40, 0x40, 0x29, 0x0A, 0x42, 0x73, 0xFA, 0x40, 0x40, 0xA1, 0xA0});
  seeds.add("katakana", Bytes(80, 0x81));
  // Records longer than a block of the faster paths, whose kanji runs and shifts cross from one
  // 64-byte block into the next at odd and even places.
  std::string long_text;
  for (const char* text : texts) long_text += std::string(text) + " ";
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    for (const std::string& text : {long_text, "X" + long_text}) {
      Bytes record = host_text(text, code);
      record.resize(record.size() + 70, 0x40);
      seeds.add("long-" + std::to_string(n++), record);
    }
  }
  // Dense records, as business records hold them: kanji fields between letters and digits, over
  // one block and into the next.
  std::mt19937 random(80);
  const DenseRepertoire repertoire = dense_repertoire();
  for (KanjiCode code : {KanjiCode::JEF, KanjiCode::KEIS, KanjiCode::EJSE, KanjiCode::INTERNAL}) {
    for (int length : {80, 256}) {
      Bytes record = host_bytes(dense_text(random, length, repertoire), code);
      record.resize(static_cast<std::size_t>(length), 0x40);
      seeds.add("dense-" + std::to_string(n++), record);
    }
  }
}

// The sample data sets on a diskette cut to three cylinders, which still holds them all, and the
// awkward labels after them, pointing into the sample's extents.
Diskette conversion_diskette(int data_sector_size) {
  Diskette diskette = sample_diskette(data_sector_size);
  std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 3; });
  int slot = 5;  // after the sample's labels
  for (const DataSetLabelFields& fields : awkward_labels()) put_data_set_label(diskette, label_slot(slot++), fields);
  return diskette;
}

// A diskette with one extension cylinder: labels on cylinder 1, data from cylinder 2 on.
Diskette extended_diskette() {
  Diskette diskette = formatted_exchange_diskette(256, 4);
  put_volume_label(diskette, {"VOL1", "TARVEX", "1", "1"});
  const Bytes records = host_text("ﾀﾅｶ ｳﾝﾕ  田中運輸  福岡県福岡市博多区", KanjiCode::JEF);
  put_extent_bytes(diskette, 256, 2001, records);
  put_data_set_label(diskette, label_slot(71), label("EXTENDED", "00256", "0064", "02001", "02002"));
  put_data_set_label(diskette, label_slot(0), label(existing_text_file, "00256", "0064", "02001", "02002"));
  return diskette;
}

// A whole-conversion input: the options, what the run does besides, the image.
Bytes conversion_input(const ConversionOptions& options, const ConversionRun& run, const Bytes& image) {
  Bytes input = {options_byte(options), run_byte(run)};
  input.insert(input.end(), image.begin(), image.end());
  return input;
}

void write_conversion_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "conversion_fuzzer");
  const auto add = [&](const std::string& name, const ConversionOptions& options, const Bytes& image) {
    seeds.add(name, conversion_input(options, {}, image));
  };
  using enum KanjiCode;
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const Diskette diskette = conversion_diskette(size);
    add("imd-" + tag, {JEF, true, false, false}, imd_image(diskette));
    add("imd-compressed-" + tag, {KEIS, false, true, false}, imd_image(diskette, {.compress = true}));
    add("d88-" + tag, {EJSE, false, true, true}, d88_image(diskette));
    add("raw-" + tag, {INTERNAL, true, false, false}, raw_image(diskette, RawLayout::compact));
    add("binary-" + tag, {BINARY, true, false, false}, imd_image(diskette, {.compress = true}));
    add("td0-" + tag, {JEF, false, false, false}, td0_image(diskette, {.advanced_compression = true}));
    add("utf8-" + tag, {KEIS, true, false, false, true, true}, edsk_image(diskette));
  }
  // Flux captures, short revolutions to keep the seeds small.
  const Diskette small = conversion_diskette(256);
  add("scp", {KEIS, false, false, false}, scp_image(small, {.revolutions = 2, .short_revolutions = true}));
  add("hfe", {JEF, false, true, false, true, false}, hfe_image(small, HfeVersion::v3, {.short_revolutions = true}));
  add("extended", {JEF, true, false, false}, imd_image(extended_diskette(), {.compress = true}));
  // The code found by AUTO, into Shift_JIS and into UTF-8 lines.
  add("auto", {JEF, false, false, false, false, true, true}, imd_image(small, {.compress = true}));
  add("auto-utf8", {JEF, false, false, false, true, true, true}, d88_image(small));
  // The other types, on the Linux command line (--quiet) where they read.
  for (const auto& other : other_types) {
    Diskette diskette = sample_diskette(other.type, other.data_sector_size);
    std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 8; });
    add(std::string("imd-") + other.tag, {JEF, false, false, false, false, true}, imd_image(diskette, {.compress = true}));
    add(std::string("raw-") + other.tag, {BINARY, false, false, false, false, true}, raw_image(diskette, RawLayout::compact));
    add(std::string("dos-") + other.tag, {JEF, false, false, false}, imd_image(diskette, {.compress = true}));
  }
}

// The sample data sets on three cylinders with every mark and fault an image records inside
// their extents (tools/exchange_diskette.h: a deleted mark, CRC errors, no data, a sector of
// another size and one of another cylinder's ID, a track without sectors), so that damaged
// records come in runs, over one kind and over both; label sectors with a CRC error (under the
// first data set's label) and without data (under the third's); and the labels of an empty data
// set, of one without lengths, of a creation date after 1999, and of one name three times, whose
// files are the name and copies.
Diskette damaged_conversion_diskette(int data_sector_size) {
  Diskette diskette = sample_diskette(data_sector_size);
  std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 3; });
  put_image_faults(diskette);
  // Two sectors side by side in a block of KEISTEXT (80-byte records in 2,000-byte blocks, after
  // JEFTEXT's three 800-byte blocks) with CRC errors: the run over the first is followed by one
  // over the second.
  const int keistext_begin = 1 + 3 * ((800 + data_sector_size - 1) / data_sector_size);
  for (int record : {keistext_begin + 1, keistext_begin + 2}) sector_at(diskette, 1, 0, record).data_crc_error = true;
  sector_at(diskette, 0, 0, 8).data_crc_error = true;
  sector_at(diskette, 0, 0, 10).data_unavailable = true;
  int slot = 5;  // after the sample's labels
  for (const DataSetLabelFields& fields :
       {label("EMPTY", "00256", "0080", "01001", "01001"), label("NOLENGTH", "", "", "01001", "01002"),
        label("NEWER", "00256", "0080", "01001", "01002", "", "120229"),
        label("COPY", "00256", "0128", "01001", "01002"), label("COPY", "00256", "0064", "01001", "01003"),
        label("COPY", "00256", "0032", "01101", "01103")})
    put_data_set_label(diskette, label_slot(slot++), fields);
  return diskette;
}

// Salvaging conversions of the damaged diskette in a code, AUTO, BINARY and UTF-8 lines without
// line ends (keeping the files there, -n), and the conversion diskette converted with -n.
void write_conversion_salvage_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "conversion_fuzzer");
  using enum KanjiCode;
  constexpr ConversionRun salvage{.salvage = true}, no_clobber{.no_clobber = true};
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const Diskette diskette = damaged_conversion_diskette(size);
    const Bytes imd = imd_image(diskette, {.compress = true});
    seeds.add("salvage-" + tag, conversion_input({JEF, false, false, false}, salvage, imd));
    seeds.add("salvage-auto-" + tag, conversion_input({JEF, false, false, false, false, true, true}, salvage, imd));
    seeds.add("salvage-binary-" + tag, conversion_input({BINARY, false, false, false}, salvage, d88_image(diskette)));
    seeds.add("salvage-utf8-" + tag,
              conversion_input({KEIS, true, true, true, true, true}, {.salvage = true, .no_clobber = true},
                               edsk_image(diskette)));
    seeds.add("no-clobber-" + tag,
              conversion_input({EJSE, true, false, false}, no_clobber, imd_image(conversion_diskette(size), {.compress = true})));
  }
}

// Whole images for the listing: the sample and its awkward labels, the marks and faults an image
// records inside the extents, and label extension cylinders, in each format.
void write_listing_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "listing_fuzzer");
  const auto one = [&](const std::string& name, const Bytes& image) { seeds.add(name, listing_input(ListingImages::one, {image})); };
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const Diskette diskette = conversion_diskette(size);
    one("imd-" + tag, imd_image(diskette, {.compress = true}));
    one("d88-" + tag, d88_image(diskette));
    one("raw-" + tag, raw_image(diskette, RawLayout::compact));
    Diskette damaged = faulted(size);
    put_data_set_label(damaged, label_slot(0), label("FAULTS", "00256", "0080", "01001", "01006", "", "991231"));
    put_data_set_label(damaged, label_slot(1), label("LONGER", "02048", "0080", "01101", "01104"));
    one("faulted-imd-" + tag, imd_image(damaged, {.compress = true, .cylinder_map = true}));
    one("faulted-d88-" + tag, d88_image(damaged));
    one("faulted-td0-" + tag, td0_image(damaged, {.advanced_compression = size == 512}));
    one("faulted-edsk-" + tag, edsk_image(damaged));
  }
  // Flux captures: a weak sector, one whose good readings differ (a conflict), and a track the
  // capture lacks.
  Diskette captured = conversion_diskette(256);
  remove_track(captured, 2, 1);
  const FluxWriting writing{.revolutions = 3, .weak = {{1, 0, 3}}, .conflicting = {{1, 0, 4}}, .short_revolutions = true};
  one("scp", scp_image(captured, writing));
  one("hfe", hfe_image(captured, HfeVersion::v3, writing));
  one("extended", imd_image(extended_diskette(), {.compress = true}));
  for (const auto& other : other_types) {
    Diskette diskette = sample_diskette(other.type, other.data_sector_size);
    std::erase_if(diskette.tracks, [](const DisketteTrack& track) { return track.cylinder >= 8; });
    one(std::string("imd-") + other.tag, imd_image(diskette, {.compress = true}));
    one(std::string("d88-") + other.tag, d88_image(diskette));
    one(std::string("raw-") + other.tag, raw_image(diskette, RawLayout::compact));
  }
  // Bent: cylinder 0 in MFM on a Diskette 2D of 256-byte sectors, and a blank position 72 on
  // Diskette 2D tracks.
  Diskette mfm_cylinder_0 = sample_diskette(256);
  for (DisketteTrack& track : mfm_cylinder_0.tracks)
    if (track.cylinder == 0 && track.head == 0)
      for (DisketteSector& sector : track.sectors) sector.single_density = false;
  std::erase_if(mfm_cylinder_0.tracks, [](const DisketteTrack& track) { return track.cylinder >= 8; });
  one("imd-mfm-cylinder-0", imd_image(mfm_cylinder_0, {.compress = true}));
  Diskette unlabelled = sample_diskette(256);
  std::erase_if(unlabelled.tracks, [](const DisketteTrack& track) { return track.cylinder >= 8; });
  put_sector_bytes(unlabelled, 0, 0, 7, ebcdic_bytes(" "), 71);
  one("imd-blank-position-72", imd_image(unlabelled, {.compress = true}));
}

// Two images of the conversion diskette, each damaged where the other is not: a CRC error, an ID
// without data, a missing sector and track, a label sector.
std::pair<Diskette, Diskette> complementing_images(int data_sector_size) {
  Diskette first = conversion_diskette(data_sector_size), second = conversion_diskette(data_sector_size);
  sector_at(first, 1, 0, 2).data_crc_error = true;
  put_sector_bytes(first, 1, 0, 2, Bytes(16, 0xEE));
  sector_at(first, 0, 0, 9).data_crc_error = true;
  remove_sector(first, 1, 0, 4);
  remove_track(first, 2, 1);
  sector_at(second, 1, 0, 3).data_unavailable = true;
  sector_at(second, 0, 0, 10).data_unavailable = true;
  remove_track(second, 2, 0);
  return {std::move(first), std::move(second)};
}

// Labels and volumes the listing shows otherwise, each alone: a label without lengths, one of a
// block beyond 32,767 bytes without a record length, one of every flag, dates of this century
// and of no day, names of the characters a page escapes and of controls, and T names for the
// input that lists those alone; no data set at all; an image of no track; a data set of more
// records than AUTO scores; and volume labels
// of no sector size, no type, no extension count or too many, extensions of 512-byte sectors,
// described instead (the first also read as Diskette 2D alone), raw, IMD and D88 (tracks of no
// recorded rate), with the faults an image records and a track of both densities; cylinder 0
// head 1 of a Diskette 2D in FM, in MFM of 128-byte sectors, and not there.
void write_listing_label_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "listing_fuzzer");
  Diskette diskette = formatted_exchange_diskette(256, 2);
  DataSetLabelFields flagged = label("TFLAGS", "00256", "0080", "01001", "01002", "", "260229");
  flagged.bypass = "B";
  flagged.write_protect = "P";
  flagged.multivolume = "C";
  const DataSetLabelFields labels[] = {label("TNOLEN", "00000", "", "01001", "01002"),
                                       label("TBIG", "40000", "", "01001", "01002"), flagged,
                                       label("NODAY", "00256", "0080", "01001", "01002", "", "991399"),
                                       label("&<>\"'", "00256", "0080", "01001", "01002"),
                                       label("\x01\x1F\x7F", "00256", "0080", "01001", "01002")};
  int slot = 0;
  for (const DataSetLabelFields& fields : labels) put_data_set_label(diskette, label_slot(slot++), fields);
  seeds.add("label-fields", listing_input(ListingImages::one, {imd_image(diskette, {.compress = true})}));
  seeds.add("label-fields-t", listing_input(ListingImages::one, {d88_image(diskette)}, true));
  seeds.add("no-data-set", listing_input(ListingImages::one, {imd_image(formatted_exchange_diskette(256, 2), {.compress = true})}));
  seeds.add("no-track", listing_input(ListingImages::one, {imd_image(Diskette{})}));
  // More records than AUTO scores, which it takes evenly from each kind of record.
  Diskette long_data_set = formatted_exchange_diskette(1024, 4);
  Bytes records;
  for (int r = 0; r < 600; ++r) {
    Bytes record = host_text(r % 7 == 0 ? "ﾀﾅｶ ｳﾝﾕ  田中運輸  福岡県福岡市博多区" : "10001 YAMADA SHOJI", KanjiCode::JEF);
    record.resize(80, 0x40);
    records.insert(records.end(), record.begin(), record.end());
  }
  put_extent_bytes(long_data_set, 1024, 1001, records);
  put_data_set_label(long_data_set, label_slot(0), label("LONG", "01024", "0080", "01001", "03108"));
  seeds.add("long-data-set", listing_input(ListingImages::one, {imd_image(long_data_set, {.compress = true})}));
  const VolumeLabelFields volumes[] = {{"VOL1", "TARVEX", " ", "7"}, {"VOL1", "TARVEX", " ", "1", "X"},
                                       {"VOL1", "TARVEX", "-", "1"}, {"VOL1", "TARVEX", "4", "1"},
                                       {"VOL1", "TARVEX", "1", "2"}};
  for (std::size_t v = 0; v < std::size(volumes); ++v) {
    const bool raw = v == 3;  // a raw dump holds no faults
    Diskette described = raw ? formatted_exchange_diskette(256, 3) : with_faults(formatted_exchange_diskette(256, 3));
    put_volume_label(described, volumes[v]);
    if (!raw) sector_at(described, 2, 0, 3).single_density = true;
    const Bytes image = raw ? raw_image(described, RawLayout::compact) : v == 4 ? imd_image(described) : d88_image(described);
    seeds.add("volume-" + std::to_string(v), listing_input(ListingImages::one, {image}));
    if (v == 0) seeds.add("volume-0-2d", listing_input(ListingImages::one, {image}, false, true));
  }
  for (const char* head_1 : {"fm", "mfm-128", "no"}) {
    Diskette other_head_1 = formatted_exchange_diskette(256, 2);
    remove_track(other_head_1, 0, 1);
    if (head_1[0] != 'n') add_formatted_track(other_head_1, 0, 1, head_1[0] == 'f', 0, 26);
    seeds.add(std::string(head_1) + "-cylinder-0-head-1",
              listing_input(ListingImages::one, {imd_image(other_head_1, {.compress = true})}));
  }
}

// Images of one diskette for the listing, in formats of their own: two that complement each other,
// two whose good copies differ in a data set's and a label's sector, two of other
// volumes, three with CRC-error copies most of which agree; without a volume label, two holding
// other tracks and sectors of a track, and flux captures lacking tracks; one image given twice.
void write_listing_image_set_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "listing_fuzzer");
  for (int size : {256, 1024}) {
    const std::string tag = std::to_string(size);
    const auto [first, second] = complementing_images(size);
    const Bytes first_imd = imd_image(first, {.compress = true});
    seeds.add("complement-" + tag, listing_input(ListingImages::two, {first_imd, d88_image(second)}));
    Diskette differing = conversion_diskette(size);
    put_sector_bytes(differing, 1, 0, 5, Bytes(8, 0x5A));
    put_sector_bytes(differing, 0, 0, 8, Bytes(4, 0x40), 100);
    seeds.add("conflict-" + tag, listing_input(ListingImages::two, {first_imd, td0_image(differing)}));
    seeds.add("twice-" + tag, listing_input(ListingImages::one_twice, {first_imd}));
  }
  const Diskette diskette = conversion_diskette(256);
  Diskette other_volume = diskette;
  put_volume_label(other_volume, {"VOL1", "OTHER"});
  seeds.add("volumes-differ", listing_input(ListingImages::two, {imd_image(diskette, {.compress = true}),
                                                                  imd_image(other_volume, {.compress = true})}));
  Diskette weak[3] = {diskette, diskette, diskette};
  for (int i = 0; i < 3; ++i) {
    sector_at(weak[i], 1, 0, 1).data_crc_error = true;
    put_sector_bytes(weak[i], 1, 0, 1, Bytes(4, i == 0 ? 0x11 : 0x22));
  }
  sector_at(weak[0], 1, 0, 2).data_unavailable = true;
  remove_sector(weak[1], 1, 0, 2);
  sector_at(weak[2], 1, 0, 2).data_unavailable = true;
  seeds.add("three-weak", listing_input(ListingImages::three, {imd_image(weak[0], {.compress = true}), d88_image(weak[1]),
                                                               edsk_image(weak[2])}));
  // No volume label: the map of the tracks as the images hold them.
  Diskette unlabelled[2] = {diskette, diskette};
  for (Diskette& image : unlabelled) remove_sector(image, 0, 0, 7);
  remove_track(unlabelled[0], 1, 1);
  put_image_faults(unlabelled[1]);
  sector_at(unlabelled[1], 1, 1, 3).deleted_data = true;  // its ID names cylinder 9
  remove_track(unlabelled[1], 2, 0);
  DisketteSector later = sector_at(unlabelled[1], 0, 1, 1);
  later.id.record = 40;
  for (DisketteTrack& track : unlabelled[1].tracks)
    if (track.cylinder == 0 && track.head == 1) track.sectors.insert(track.sectors.begin() + 1, later);
  seeds.add("unlabelled-pair", listing_input(ListingImages::two, {imd_image(unlabelled[0], {.compress = true}),
                                                                  d88_image(unlabelled[1])}));
  // Captures marking tracks missing, one of them in both.
  Diskette captured[2] = {small_flux_diskette(256), small_flux_diskette(256)};
  for (DisketteTrack& track : captured[0].tracks) track.missing = track.cylinder == 0 && track.head == 1;
  for (DisketteTrack& track : captured[1].tracks) track.missing = (track.cylinder == 0) == (track.head == 1);
  seeds.add("unlabelled-flux-pair", listing_input(ListingImages::two,
                                       {scp_image(captured[0], {.revolutions = 2, .conflicting = {{1, 1, 2}}, .short_revolutions = true}),
                                        scp_image(captured[1], {.revolutions = 1, .short_revolutions = true})}));
  // Labelled captures: cylinder 0 (head 0 from the volume label on), cylinder 1 head 1 and
  // cylinder 2 missing from both, cylinder 1 head 0 from the first alone, a data set on cylinder 1.
  Diskette labelled[2] = {formatted_exchange_diskette(256, 3), formatted_exchange_diskette(256, 3)};
  for (Diskette& capture : labelled) {
    put_data_set_label(capture, label_slot(0), label("FLUX", "00256", "0080", "01001", "01002"));
    for (DisketteTrack& track : capture.tracks) {
      track.missing = track.cylinder * 2 + track.head >= 3;
      std::erase_if(track.sectors, [&](const DisketteSector& sector) {
        return track.cylinder == 0 ? track.head == 0 && sector.id.record < 7 : sector.id.record > 2;
      });
    }
  }
  for (DisketteTrack& track : labelled[0].tracks) track.missing = track.missing || (track.cylinder == 1 && track.head == 0);
  seeds.add("flux-pair", listing_input(ListingImages::two, {scp_image(labelled[0], {.revolutions = 1, .short_revolutions = true}),
                                                            scp_image(labelled[1], {.revolutions = 2, .short_revolutions = true})}));
}

// Destinations the host or DOS refuses, in both command lines: a file, the folder read-only to
// DOS, "." of a folder that is not there or is read-only, the root of drive B and a folder of an
// 8.3 name there; and, on the Linux command line, a name longer than the host takes and a path
// as long as the host's longest.
void write_destination_seeds(const SeedFolder& seeds) {
  const std::string long_name(300, 'n');
  std::string long_path;
  while (long_path.size() < 4100) long_path += "p/";
  const std::string lines[] = {
      "a:*\ndisk.imd",    "a:*\nlocked",       "a:*\nlocked/.",        "a:*\nnothere/.", "a:*\n.", "a:*\nb:\\", "a:*\nb:sub.dir",
      "-i\ndisk.imd\nlocked", "-i\ndisk.imd\nlocked/.", "-i\ndisk.imd\n" + long_name, "-i\ndisk.imd\n" + long_path,
  };
  int n = 0;
  for (const std::string& line : lines) seeds.add("destination-" + std::to_string(n++), Bytes(line.begin(), line.end()));
}

// Command lines as the README and the manual page give them, the words apart at line ends.
void write_command_line_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "command_line_fuzzer");
  const char* const lines[] = {
      "a:*\nb:",
      "a:*\nout",
      "a:jef*\nb:\n/KC=KEIS",
      "a:*\nb:\\sub\n/A\n/S1",
      "-i\ndisk.imd\na:*\nout\n/A",
      "--list",
      "--json\na:k*",
      "-l\n--\na:*",
      "--export\nx.imd",
      "--export=y.imd\n-i\ndisk.imd",
      "--utf8\n-q\na:*\nb:",
      "--code=AUTO\n-i\ndisk.imd",
      "--code\nkeis\na:*\n/KC=JEF",
      "--salvage\n--damage-report=d.json\n-i\ndisk.imd\nout",
      "-n\n-i\ndisk.imd\nout",
      "--report=map.svg\n--list\n-i\ndisk.imd",
      "--report\npage.html\na:*\nout",
      "--batch=batch\n-j\n2\ndisk.imd",
      "--batch\nbatch\n--force\n--sort-manifest\n-j4\n.",
      "/H",
      "--help",
      "--bogus",
      "-i",
      "KC=KEIS\na:*\nb:",
      "KC=ejse\n--list",
      "KC=NONE\na:*\nb:\n/KC=JEF",
  };
  int n = 0;
  for (const char* line : lines) seeds.add("line-" + std::to_string(n++), Bytes(line, line + std::strlen(line)));
  write_destination_seeds(seeds);
}

// Pairs of complementing images of the conversion diskette, in formats of their own; and one
// damaged image given twice.
void write_salvage_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "salvage_fuzzer");
  using enum KanjiCode;
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const auto [first, second] = complementing_images(size);
    const Bytes first_imd = imd_image(first, {.compress = true});
    seeds.add("pair-" + tag, salvage_input({JEF, false, false, false}, false, first_imd, d88_image(second)));
    seeds.add("pair-utf8-" + tag, salvage_input({KEIS, true, false, false, true}, false, first_imd, td0_image(second)));
    seeds.add("binary-pair-" + tag, salvage_input({BINARY, false, false, false}, false, edsk_image(second), first_imd));
    seeds.add("twice-" + tag, salvage_input({EJSE, false, true, true}, true, first_imd, {}));
    seeds.add("auto-pair-" + tag,
              salvage_input({JEF, false, false, false, false, true, true}, false, first_imd, imd_image(second)));
  }
}

}  // namespace

// Manifests as batches write them: the lines of sample diskettes converted, of images that
// failed every way, one cut short at its end, and a line of every failure alone.
void write_manifest_seeds(const std::string& folder) {
  const SeedFolder seeds(folder, "manifest_fuzzer");
  std::string manifest;
  const auto add_line = [&](const ImageOutcome& outcome) {
    const std::string line = manifest_line(outcome) + "\n";
    manifest += line;
    seeds.add("line-" + std::to_string(std::count(manifest.begin(), manifest.end(), '\n')) + ".jsonl",
              Bytes(line.begin(), line.end()));
  };
  for (const int size : data_sector_sizes) {
    const Bytes bytes = imd_image(sample_diskette(size));
    const auto image = tarvexin::open_image(bytes, "disk.imd");
    const auto listing = tarvexin::list(*image);
    if (!image || !listing) throw std::runtime_error("the sample diskette does not list");
    ImageOutcome outcome;
    outcome.path = "box/\xff" + std::to_string(size) + ".imd";
    outcome.folder = std::to_string(size);
    outcome.size = bytes.size();
    outcome.sha256 = sha256_of(bytes);
    outcome.settings = {size == 512 ? tarvexin::KanjiCode::AUTO : tarvexin::KanjiCode::JEF, size == 1024, false};
    outcome.format = image->format();
    outcome.listing = *listing;
    for (const tarvexin::ListedDataSet& data_set : listing->data_sets) {
      DataSetOutcome written{data_set, WrittenFile{"out/" + outcome.folder + "/" + data_set.name, 2400, {}, {30, tarvexin::KanjiCode::JEF, data_set.code, {}}}, {}};
      outcome.data_sets.push_back(std::move(written));
    }
    add_line(outcome);
  }
  BatchFailure failures[6];
  failures[0].image_error = {tarvexin::ImageError::Kind::broken, 0, {"", "a track's header is cut short"}, 4096, true, "track01.0.raw"};
  failures[1].image_error = {tarvexin::ImageError::Kind::cannot_read, 2, {}, 0, false, "", "gone.imd"};
  failures[2].kind = BatchFailure::Kind::labels;
  failures[2].error = {tarvexin::Error::Kind::volume_type, {}, 0, "", {'M', 'X'}};
  failures[3].kind = BatchFailure::Kind::data_set;
  failures[3].error = {tarvexin::Error::Kind::disk_error, {1003, 1, 0, 3}, 0x8010};
  failures[3].data_set = "ｶﾅ DATA";
  failures[4].kind = BatchFailure::Kind::write;
  failures[4].path = "out/x/FULL";
  failures[4].host_error = 27;
  failures[5].kind = BatchFailure::Kind::no_file_name;
  failures[5].data_set = "..";
  for (const BatchFailure& failure : failures) {
    ImageOutcome outcome;
    outcome.path = "failed \"" + std::to_string(manifest.size()) + "\".img";
    outcome.folder = "failed";
    outcome.result = ImageResult::failed;
    outcome.failure = failure;
    add_line(outcome);
  }
  seeds.add("manifest.jsonl", Bytes(manifest.begin(), manifest.end()));
  // A manifest edited by hand or by another program: JSON in forms the batch never writes.
  const std::string crlf = manifest.substr(0, manifest.find('\n')) + "\r\n";
  const char* const edited[] = {
      "{\"image\":\t\"caf\\u00e9 \\ud83d\\ude00.imd\", \"size\": 1.5e+3, \"sha256\": null}\r\n",
      "{\"image\": \"\\udc00\"}\n{\"image\": \"\\ud83dx\"}\n{\"image\": \"\\ud83d\\u0041\"}\n",
      "{\"n\": -0.25E-2, \"m\": [1, 2.0, 3e5, 4E+1, 5.], \"o\": {}}\n",
  };
  seeds.add("crlf.jsonl", Bytes(crlf.begin(), crlf.end()));
  int n = 0;
  for (const char* text : edited) seeds.add("edited-" + std::to_string(n++) + ".jsonl", Bytes(text, text + std::strlen(text)));
  const std::string cut = manifest + manifest.substr(0, 300);
  seeds.add("cut.jsonl", Bytes(cut.begin(), cut.end()));
}

int main(int argument_count, char** arguments) {
  if (argument_count != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds FOLDER\n");
    return 1;
  }
  const std::string folder = arguments[1];
  write_image_reader_seeds(folder);
  write_flux_seeds(folder);
  write_label_area_seeds(folder);
  write_label_area_harm_seeds(folder);
  write_record_text_seeds(folder);
  write_conversion_seeds(folder);
  write_conversion_salvage_seeds(folder);
  write_listing_seeds(folder);
  write_listing_image_set_seeds(folder);
  write_listing_label_seeds(folder);
  write_command_line_seeds(folder);
  write_salvage_seeds(folder);
  write_manifest_seeds(folder);
  return 0;
}
