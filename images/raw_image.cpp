// Raw sector dumps: the sectors one after the other, no header. The file size tells the layout,
// and the volume label's "VOL1" where that layout puts record 7 confirms it.
#include <algorithm>

#include "base/diskette_types.h"
#include "images/diskette_image.h"

namespace {

constexpr std::uint8_t volume_mark[] = {0xE5, 0xD6, 0xD3, 0xF1};  // "VOL1" in EBCDIC
constexpr std::size_t type_in_label = 71;                        // position 72
constexpr std::size_t size_digit_in_label = 75;                  // position 76
constexpr std::size_t volume_label_record = 7;
constexpr std::size_t single_density_sides = 77;  // a full one-sided diskette has 77 tracks
constexpr std::size_t most_cylinders = 256;       // a sector ID names cylinders 0 to 255
constexpr std::size_t type_cylinders = 77;        // of every type: a dump of more is not the type's
constexpr std::size_t padded_stride = 256;        // cylinder 0 head 0 of a padded dump

// A layout: how cylinder 0 head 0 lies in the file (each 128-byte sector in a slot of its own
// length, or of 256 bytes), and the geometry of every track.
struct Layout {
  DisketteGeometry geometry;
  std::size_t head_0_stride;
};

constexpr std::size_t track_bytes(const TrackFormat& format, std::size_t stride) { return format.sectors * stride; }
constexpr std::size_t track_bytes(const TrackFormat& format) { return track_bytes(format, sector_length(format.size_code)); }

constexpr std::size_t cylinder_0_bytes(const Layout& layout) {
  const DisketteGeometry& geometry = layout.geometry;
  return track_bytes(geometry.cylinder_0[0], layout.head_0_stride) +
         (geometry.sides == 2 ? track_bytes(geometry.cylinder_0[1]) : 0);
}
constexpr std::size_t cylinder_bytes(const Layout& layout) {
  return static_cast<std::size_t>(layout.geometry.sides) * track_bytes(layout.geometry.data);
}

constexpr Layout diskette_2d_layout(std::uint8_t size_code, std::size_t head_0_stride) {
  return {*type_geometry(DisketteType::diskette_2d, size_code), head_0_stride};
}

// Cylinder 0 padded, then 255 cylinders of 8 x 1024 on both heads: no layout is longer.
constexpr std::size_t largest_dump = cylinder_0_bytes(diskette_2d_layout(3, padded_stride)) +
                                     (most_cylinders - 1) * cylinder_bytes(diskette_2d_layout(3, padded_stride));

bool volume_mark_at(std::span<const std::uint8_t> file, std::size_t offset) {
  return file.size() >= offset + sizeof volume_mark &&
         std::equal(std::begin(volume_mark), std::end(volume_mark), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A character of the volume label that names a type or a sector length, from EBCDIC: the blank,
// the digits and the M of Diskette 2D; NUL for any other.
char label_character(std::span<const std::uint8_t> file, std::size_t at) {
  if (at >= file.size()) return '\0';
  const std::uint8_t ebcdic = file[at];
  if (ebcdic == 0x40) return ' ';
  if (ebcdic >= 0xF0 && ebcdic <= 0xF9) return static_cast<char>('0' + (ebcdic - 0xF0));
  return ebcdic == 0xD4 ? 'M' : '\0';
}

void add_track(Diskette& diskette, int cylinder, int head, const TrackFormat& format, std::size_t stride,
               std::size_t& at) {
  DisketteTrack track;
  track.cylinder = cylinder;
  track.head = head;
  for (std::size_t i = 0; i < format.sectors; ++i) {
    DisketteSector sector;
    sector.id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                 static_cast<std::uint8_t>(i + 1), format.size_code};
    sector.single_density = format.single_density;
    sector.data_offset = at + i * stride;
    sector.data_length = sector_length(format.size_code);
    track.sectors.push_back(sector);
  }
  diskette.tracks.push_back(std::move(track));
  at += track_bytes(format, stride);
}

// Cylinder 0 as formatted, then whole cylinders of the data tracks, no more than a sector ID can
// name; the volume label where the layout puts record 7.
bool read_layout(std::span<const std::uint8_t> file, const Layout& layout, const char* name, Diskette& diskette,
                 std::size_t largest_cylinder_count = most_cylinders) {
  if (!volume_mark_at(file, (volume_label_record - 1) * layout.head_0_stride)) return false;
  const std::size_t cylinder_0 = cylinder_0_bytes(layout), cylinder = cylinder_bytes(layout);
  if (file.size() < cylinder_0 || (file.size() - cylinder_0) % cylinder != 0) return false;
  const std::size_t cylinders = (file.size() - cylinder_0) / cylinder + 1;
  if (cylinders > largest_cylinder_count) return false;

  const DisketteGeometry& geometry = layout.geometry;
  diskette = {};
  diskette.file = file;
  diskette.format = "raw";
  diskette.layout = name;
  std::size_t at = 0;
  for (int c = 0; c < static_cast<int>(cylinders); ++c)
    for (int head = 0; head < geometry.sides; ++head) {
      const TrackFormat& format = track_format(geometry, static_cast<std::int16_t>(c), static_cast<std::int16_t>(head));
      add_track(diskette, c, head, format, c == 0 && head == 0 ? layout.head_0_stride : sector_length(format.size_code), at);
    }
  return true;
}

// Every track FM 26 x 128: a compact dump of Diskette 1 or 2 of 128-byte data sectors. Up to a
// full one-sided diskette the tracks are one head's; beyond it, cylinders of two heads.
bool read_single_density_layout(std::span<const std::uint8_t> file, Diskette& diskette) {
  const std::size_t track = track_bytes(index_track);
  if (file.size() % track != 0) return false;
  const std::size_t tracks = file.size() / track;
  const bool two_sides = tracks > single_density_sides;
  if (two_sides && (tracks % 2 != 0 || tracks > 2 * single_density_sides)) return false;
  return read_layout(file, {*type_geometry(two_sides ? DisketteType::diskette_2 : DisketteType::diskette_1, 0), 128},
                     "single density", diskette);
}

bool all_single_density_128(const DisketteGeometry& geometry) {
  return geometry.data == index_track && (geometry.sides == 1 || geometry.cylinder_0[1] == index_track);
}

// The layout of the type the volume label names, compact or padded, of no more cylinders than
// the type has: the Diskette 2D layouts as the DOS program knows them, the others by their own
// names.
bool read_labelled_layout(std::span<const std::uint8_t> file, Diskette& diskette) {
  for (const std::size_t stride : {std::size_t{128}, padded_stride}) {
    const std::size_t label_at = (volume_label_record - 1) * stride;
    const auto type = diskette_type_named(label_character(file, label_at + type_in_label));
    const auto size_code = size_code_named(label_character(file, label_at + size_digit_in_label));
    const auto geometry = type && size_code ? type_geometry(*type, *size_code) : std::nullopt;
    if (!geometry) continue;
    const char* name = stride == padded_stride           ? "IBM mixed, padded"
                       : all_single_density_128(*geometry) ? "single density"
                                                           : "IBM mixed, compact";
    if (read_layout(file, {*geometry, stride}, name, diskette, type_cylinders)) return true;
  }
  return false;
}

// IBM mixed layouts as the DOS program knows them: cylinder 0 of Diskette 2D (head 0 maybe
// padded to 256-byte slots), then whole cylinders of the size position 76 gives, whatever
// position 72 says.
bool read_mixed_layout(std::span<const std::uint8_t> file, std::size_t head_0_stride, const char* name,
                       Diskette& diskette) {
  const std::size_t label_at = (volume_label_record - 1) * head_0_stride;
  const std::optional<std::uint8_t> size_code = size_code_named(label_character(file, label_at + size_digit_in_label));
  if (!size_code || *size_code == 0) return false;
  return read_layout(file, diskette_2d_layout(*size_code, head_0_stride), name, diskette);
}

}  // namespace

// Compact before padded before single density: a compact image of 256-byte data sectors is also
// a whole number of single density tracks, and its volume label tells the two apart. Every type
// read, the layout of the type the volume label names comes first.
// Only a file of at most the largest layout is read at all.
ImageReading read_raw_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  if (source.size() > largest_dump) return {};
  const std::span<const std::uint8_t> file = source.bytes();
  if ((options.every_diskette_type && read_labelled_layout(file, diskette)) ||
      read_mixed_layout(file, 128, "IBM mixed, compact", diskette) ||
      read_mixed_layout(file, padded_stride, "IBM mixed, padded", diskette) ||
      read_single_density_layout(file, diskette))
    // The tracks of a dump cost nothing to lay out: a stop is looked at once they are.
    return stop_asked(options) ? ImageReading{ImageVerdict::stopped} : image_read();
  return {};
}
