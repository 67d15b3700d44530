// Writes the seed inputs of the fuzz targets, made with the project's diskette builders and
// image writers, each target's into a folder of the target's name below the given folder:
//   write_fuzz_seeds FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/conversion_input.h"
#include "tests/fuzz/label_cylinders.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/flux_writer.h"
#include "tools/host_text.h"
#include "tools/sample_diskette.h"
#include "tools/td0_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int data_sector_sizes[] = {256, 512, 1024};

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
  td0.add("cylinder-0-raw", with_mode(0, td0_image(formatted_exchange_diskette(256, 1), {.repeat_methods = false})));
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

// The decoder's own input: a byte of mode (bit 0 cells, bits 2-4 revolutions - 1), a byte of tick,
// then the intervals.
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

void write_flux_seeds(const std::string& parent) {
  const SeedFolder scp(parent, "scp_reader_fuzzer"), hfe(parent, "hfe_reader_fuzzer"),
      kryoflux(parent, "kryoflux_reader_fuzzer"), decoder(parent, "flux_decoder_fuzzer");
  for (int size : {256, 1024}) {
    const Diskette diskette = small_flux_diskette(size);
    for (std::size_t w = 0; w < std::size(seed_writings); ++w) {
      const std::string tag = std::to_string(size) + "-" + std::to_string(w);
      const FluxWriting& writing = seed_writings[w];
      scp.add("scp-" + tag, scp_image(diskette, writing));
      hfe.add("v1-" + tag, hfe_image(diskette, HfeVersion::v1, writing));
      hfe.add("v3-" + tag, hfe_image(diskette, HfeVersion::v3, writing));
      for (const auto& [name, stream] : kryoflux_set(diskette, writing)) kryoflux.add(tag + "-" + name, stream);
      for (const DisketteTrack& track : diskette.tracks) {
        const std::string place = tag + "-" + std::to_string(track.cylinder) + "." + std::to_string(track.head);
        // Flux at a tick of 25 ns (5 + 20); cells of 1 µs (250 x (1 + 3)).
        decoder.add("flux-" + place, decoder_input(track_flux(diskette, track, writing, 25), false, writing.revolutions, 20));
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

void write_label_area_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "label_area_fuzzer");
  const VolumeLabelFields volume_labels[] = {
      {"VOL1", "TARVEX", " ", "1"}, {"VOL1", "TARVEX", "3", "1"}, {"VOL1", "TARVEX", "0", "2"},
      {"VOL1", "TARVEX", " ", "3"}, {"VOL1", "TARVEX", "1", "2"}, {"VOL1", "TARVEX", "4", "1"},
      {"VOL1", "TARVEX", " ", " "}, {"VOL1", "TARVEX", "/", "1"},
  };
  int n = 0;
  for (const VolumeLabelFields& volume_label : volume_labels) {
    Diskette diskette = formatted_exchange_diskette(256, 4);
    put_volume_label(diskette, volume_label);
    // The labels over cylinder 0 and on into the extension cylinders, with gaps between them.
    int slot = 0;
    for (const DataSetLabelFields& fields : awkward_labels()) {
      put_data_set_label(diskette, label_slot(slot), fields);
      slot += 19;
    }
    seeds.add("labels-" + std::to_string(n++), label_cylinders_of(diskette));
  }
  seeds.add("sample", label_cylinders_of(sample_diskette(256)));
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

void write_conversion_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "conversion_fuzzer");
  const auto add = [&](const std::string& name, const ConversionOptions& options, const Bytes& image) {
    Bytes input = {options_byte(options)};
    input.insert(input.end(), image.begin(), image.end());
    seeds.add(name, input);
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
}

// Whole images for the listing: the sample and its awkward labels, the marks and faults an image
// records inside the extents, and label extension cylinders, in each format.
void write_listing_seeds(const std::string& parent) {
  const SeedFolder seeds(parent, "listing_fuzzer");
  for (int size : data_sector_sizes) {
    const std::string tag = std::to_string(size);
    const Diskette diskette = conversion_diskette(size);
    seeds.add("imd-" + tag, imd_image(diskette, {.compress = true}));
    seeds.add("d88-" + tag, d88_image(diskette));
    seeds.add("raw-" + tag, raw_image(diskette, RawLayout::compact));
    Diskette damaged = faulted(size);
    put_data_set_label(damaged, label_slot(0), label("FAULTS", "00256", "0080", "01001", "01006", "", "991231"));
    put_data_set_label(damaged, label_slot(1), label("LONGER", "02048", "0080", "01101", "01104"));
    seeds.add("faulted-imd-" + tag, imd_image(damaged, {.compress = true, .cylinder_map = true}));
    seeds.add("faulted-d88-" + tag, d88_image(damaged));
    seeds.add("faulted-td0-" + tag, td0_image(damaged, {.advanced_compression = size == 512}));
    seeds.add("faulted-edsk-" + tag, edsk_image(damaged));
  }
  // Flux captures: a weak sector, one whose good readings differ (a conflict), and a track the
  // capture lacks.
  Diskette captured = conversion_diskette(256);
  remove_track(captured, 2, 1);
  const FluxWriting writing{.revolutions = 3, .weak = {{1, 0, 3}}, .conflicting = {{1, 0, 4}}, .short_revolutions = true};
  seeds.add("scp", scp_image(captured, writing));
  seeds.add("hfe", hfe_image(captured, HfeVersion::v3, writing));
  seeds.add("extended", imd_image(extended_diskette(), {.compress = true}));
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
      "/H",
      "--help",
      "--bogus",
      "-i",
  };
  int n = 0;
  for (const char* line : lines) seeds.add("line-" + std::to_string(n++), Bytes(line, line + std::strlen(line)));
}

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds FOLDER\n");
    return 1;
  }
  const std::string folder = arguments[1];
  write_image_reader_seeds(folder);
  write_flux_seeds(folder);
  write_label_area_seeds(folder);
  write_record_text_seeds(folder);
  write_conversion_seeds(folder);
  write_listing_seeds(folder);
  write_command_line_seeds(folder);
  return 0;
}
