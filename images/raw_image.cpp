// Raw sector dumps: the sectors one after the other, no header. The file size tells the layout,
// and the volume label's "VOL1" where that layout puts record 7 confirms it.
#include <algorithm>

#include "images/diskette_image.h"

namespace {

constexpr std::uint8_t volume_mark[] = {0xE5, 0xD6, 0xD3, 0xF1};  // "VOL1" in EBCDIC
constexpr std::size_t size_digit_in_label = 75;                  // position 76
constexpr std::uint8_t first_size_digit = 0xF1;                   // "1": 256 bytes
constexpr std::uint8_t last_size_digit = 0xF3;                    // "3": 1024 bytes
constexpr std::size_t records_per_track = 26;
constexpr std::size_t volume_label_record = 7;
constexpr std::size_t single_density_sides = 77;  // a full one-sided diskette has 77 tracks
constexpr std::size_t most_cylinders = 256;       // a sector ID names cylinders 0 to 255

struct TrackShape {
  bool single_density;
  std::uint8_t size_code;
  std::size_t sectors;
  std::size_t stride;  // bytes from one sector to the next in the file
};

constexpr TrackShape single_density_track = {true, 0, records_per_track, 128};
constexpr TrackShape padded_single_density_track = {true, 0, records_per_track, 256};
constexpr TrackShape cylinder_0_head_1_track = {false, 1, records_per_track, 256};

constexpr TrackShape data_track(std::uint8_t size_code) {
  const std::size_t sectors = size_code == 1 ? 26 : size_code == 2 ? 15 : 8;
  return {false, size_code, sectors, sector_length(size_code)};
}

constexpr std::size_t track_bytes(const TrackShape& shape) { return shape.sectors * shape.stride; }

// Cylinder 0 padded, then 255 cylinders of 8 x 1024 on both heads: no layout is longer.
constexpr std::size_t largest_dump = track_bytes(padded_single_density_track) +
                                     track_bytes(cylinder_0_head_1_track) +
                                     (most_cylinders - 1) * 2 * track_bytes(data_track(3));

bool volume_mark_at(std::span<const std::uint8_t> file, std::size_t offset) {
  return file.size() >= offset + sizeof volume_mark &&
         std::equal(std::begin(volume_mark), std::end(volume_mark), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The data sector size code from the volume label, or 0 when position 76 holds none.
std::uint8_t data_size_code(std::span<const std::uint8_t> file, std::size_t label_at) {
  if (file.size() <= label_at + size_digit_in_label) return 0;
  const std::uint8_t digit = file[label_at + size_digit_in_label];
  return digit >= first_size_digit && digit <= last_size_digit ? static_cast<std::uint8_t>(digit - 0xF0) : 0;
}

// A track of the layout at its place; the sectors follow one another from the start of the file.
struct PlacedTrack {
  int cylinder;
  int head;
  TrackShape shape;
};

void add_track(Diskette& diskette, const PlacedTrack& placed, std::size_t& at) {
  const TrackShape& shape = placed.shape;
  DisketteTrack track;
  track.cylinder = placed.cylinder;
  track.head = placed.head;
  for (std::size_t i = 0; i < shape.sectors; ++i) {
    DisketteSector sector;
    sector.id = {static_cast<std::uint8_t>(placed.cylinder), static_cast<std::uint8_t>(placed.head),
                 static_cast<std::uint8_t>(i + 1), shape.size_code};
    sector.single_density = shape.single_density;
    sector.data_offset = at + i * shape.stride;
    sector.data_length = sector_length(shape.size_code);
    track.sectors.push_back(sector);
  }
  diskette.tracks.push_back(std::move(track));
  at += track_bytes(shape);
}

// IBM mixed layouts: cylinder 0 as formatted (head 0 FM, maybe padded to 256-byte slots), then
// whole cylinders of the size the volume label gives. No tracks when the file is not one.
std::vector<PlacedTrack> mixed_layout(std::span<const std::uint8_t> file, const TrackShape& head_0) {
  const std::size_t label_at = (volume_label_record - 1) * head_0.stride;
  if (!volume_mark_at(file, label_at)) return {};
  const std::uint8_t size_code = data_size_code(file, label_at);
  if (size_code == 0) return {};
  const std::size_t cylinder_0 = track_bytes(head_0) + track_bytes(cylinder_0_head_1_track);
  const std::size_t cylinder = 2 * track_bytes(data_track(size_code));
  if (file.size() < cylinder_0 || (file.size() - cylinder_0) % cylinder != 0) return {};
  // Cylinder 0 and the data cylinders after it, no more than a sector ID can name.
  if ((file.size() - cylinder_0) / cylinder + 1 > most_cylinders) return {};

  std::vector<PlacedTrack> tracks = {{0, 0, head_0}, {0, 1, cylinder_0_head_1_track}};
  const int cylinders = static_cast<int>((file.size() - cylinder_0) / cylinder);
  for (int c = 1; c <= cylinders; ++c)
    for (int head = 0; head < 2; ++head) tracks.push_back({c, head, data_track(size_code)});
  return tracks;
}

// Up to a full one-sided diskette the tracks are one head's; beyond it, cylinders of two heads.
std::vector<PlacedTrack> single_density_layout(std::span<const std::uint8_t> file) {
  const std::size_t track = track_bytes(single_density_track);
  if (!volume_mark_at(file, (volume_label_record - 1) * single_density_track.stride) || file.size() % track != 0)
    return {};
  const std::size_t count = file.size() / track;
  const int heads = count <= single_density_sides ? 1 : 2;
  if (heads == 2 && (count % 2 != 0 || count > 2 * single_density_sides)) return {};

  std::vector<PlacedTrack> tracks;
  for (std::size_t t = 0; t < count; ++t)
    tracks.push_back({static_cast<int>(t) / heads, static_cast<int>(t) % heads, single_density_track});
  return tracks;
}

}  // namespace

// Compact before padded before single density: a compact image of 256-byte data sectors is also
// a whole number of single density tracks, and its volume label tells the two apart.
// Only a file of at most the largest layout is read at all.
ImageReading read_raw_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  if (source.size() > largest_dump) return {};
  const std::span<const std::uint8_t> file = source.bytes();
  const char* layout = "IBM mixed, compact";
  std::vector<PlacedTrack> tracks = mixed_layout(file, single_density_track);
  if (tracks.empty()) {
    layout = "IBM mixed, padded";
    tracks = mixed_layout(file, padded_single_density_track);
  }
  if (tracks.empty()) {
    layout = "single density";
    tracks = single_density_layout(file);
  }
  if (tracks.empty()) return {};

  diskette = {};
  diskette.file = file;
  diskette.format = "raw";
  diskette.layout = layout;
  std::size_t at = 0;
  for (const PlacedTrack& track : tracks) {
    if (stop_asked(options)) return {ImageVerdict::stopped};
    add_track(diskette, track, at);
  }
  return image_read();
}
