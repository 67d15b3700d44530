#pragma once
// The IBM exchange diskette types as the volume label names them: position 72 the type (blank
// Diskette 1, "2" Diskette 2, "M" Diskette 2D), position 76 the length of the data sectors
// (blank 128, "1" 256, "2" 512, "3" 1024). A type and a length lay the tracks out one way; every
// layer that lays out or reads a diskette by its type takes the layout from here.

#include <cstdint>
#include <optional>

// How one track is recorded: its density, the size of its sectors, and records 1 to sectors.
struct TrackFormat {
  bool single_density = false;  // FM; MFM otherwise
  std::uint8_t size_code = 0;
  std::uint8_t sectors = 0;
  constexpr bool operator==(const TrackFormat&) const = default;
};

// Where the tracks of a diskette differ: cylinder 0 by head, and every other cylinder alike;
// the heads a cylinder has.
struct DisketteGeometry {
  TrackFormat cylinder_0[2];
  TrackFormat data;
  std::int16_t sides = 2;
  constexpr bool operator==(const DisketteGeometry&) const = default;
};

constexpr const TrackFormat& track_format(const DisketteGeometry& geometry, std::int16_t cylinder, std::int16_t head) {
  return cylinder == 0 ? geometry.cylinder_0[head == 0 ? 0 : 1] : geometry.data;
}

enum class DisketteType : std::uint8_t { diskette_1, diskette_2, diskette_2d };

// Cylinder 0 head 0, the index track, is FM 26 x 128 on every type.
inline constexpr TrackFormat index_track = {true, 0, 26};
// The index track as a diskette written MFM throughout holds it.
inline constexpr TrackFormat mfm_index_track = {false, 0, 26};

// Sectors a track holds by their length: 26, 15 or 8 of 128, 256 or 512 bytes in FM, of twice
// that in MFM.
constexpr std::uint8_t sectors_per_track(bool single_density, std::uint8_t size_code) {
  constexpr std::uint8_t sectors[] = {26, 15, 8};
  return sectors[size_code - (single_density ? 0 : 1)];
}

struct DisketteTypeLayout {
  DisketteType type;
  char surface_indicator;  // position 72
  const char* name;        // as the listing names the type
  std::int16_t sides;
  bool single_density;            // of the data cylinders
  TrackFormat cylinder_0_head_1;  // on the two-sided types
  std::uint8_t size_codes;        // bit n set: the type has data sectors of size code n
};

// The types and the data sector lengths each has. Diskette 1 (the 3740 family, System/32 and
// System/34) and Diskette 2 are FM, one and two sides; Diskette 2D is MFM on two sides but for
// its index track. On Diskette 2 side 1 of cylinder 0 is FM 26 x 128 like side 0 (FM throughout),
// and it holds data set labels in each of its records. No source shows a Diskette 2 of 512-byte
// sectors or a Diskette 2D of 128-byte ones, so a volume label that names either is refused.
inline constexpr DisketteTypeLayout diskette_types[] = {
    {DisketteType::diskette_1, ' ', "1", 1, true, index_track, 0b0111},
    {DisketteType::diskette_2, '2', "2", 2, true, index_track, 0b0011},
    {DisketteType::diskette_2d, 'M', "2D", 2, false, {false, 1, 26}, 0b1110},
};

constexpr const DisketteTypeLayout& layout_of(DisketteType type) { return diskette_types[static_cast<int>(type)]; }

// The type position 72 names.
constexpr std::optional<DisketteType> diskette_type_named(char surface_indicator) {
  for (const DisketteTypeLayout& layout : diskette_types)
    if (layout.surface_indicator == surface_indicator) return layout.type;
  return std::nullopt;
}

// The size code position 76 names.
constexpr std::optional<std::uint8_t> size_code_named(char sector_length) {
  if (sector_length == ' ') return 0;
  if (sector_length >= '1' && sector_length <= '3') return static_cast<std::uint8_t>(sector_length - '0');
  return std::nullopt;
}

// The geometry of the type with data sectors of the size code; none where the type has no such
// sectors.
constexpr std::optional<DisketteGeometry> type_geometry(DisketteType type, std::uint8_t size_code) {
  const DisketteTypeLayout& layout = layout_of(type);
  if (size_code > 3 || (layout.size_codes >> size_code & 1) == 0) return std::nullopt;
  const TrackFormat data = {layout.single_density, size_code, sectors_per_track(layout.single_density, size_code)};
  return DisketteGeometry{{index_track, layout.cylinder_0_head_1}, data, layout.sides};
}

static_assert(type_geometry(DisketteType::diskette_1, 1)->data == TrackFormat{true, 1, 15});
static_assert(type_geometry(DisketteType::diskette_2d, 3)->data == TrackFormat{false, 3, 8});
static_assert(!type_geometry(DisketteType::diskette_2, 2) && !type_geometry(DisketteType::diskette_2d, 0));
