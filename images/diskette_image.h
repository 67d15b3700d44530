#pragma once
// A diskette image read into memory: per physical track the sectors by their ID, each with its
// density, its data and what went wrong when it was imaged. Every image format is turned into
// this one record, so the disk BIOS answers the same way whatever file stands behind a drive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/stop_flag.h"
#include "images/byte_source.h"

struct SectorId {
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;
  std::uint8_t record = 0;
  std::uint8_t size_code = 0;  // N: 128 << N bytes
};

// How the bytes at a sector's data_offset stand for its data.
enum class SectorPacking : std::uint8_t {
  none,           // they are its data
  teledisk_pair,  // the body of a Teledisk data block of method 1, a pair repeated
  teledisk_runs,  // of method 2, fragments of literal bytes and of repeated pairs
};

inline constexpr std::int16_t no_revolution = -1;

struct DisketteSector {
  SectorId id;
  bool single_density = false;    // FM; MFM otherwise
  bool deleted_data = false;      // deleted data address mark
  bool data_crc_error = false;    // read with a data CRC error
  bool data_unavailable = false;  // the image holds no data for it
  bool data_conflict = false;     // two readings with a good CRC differ (flux, every revolution read)
  std::size_t data_offset = 0;    // see copy_sector_data; IMD sectors of one fill byte share theirs
  std::size_t data_length = 0;    // what the image holds; a reader keeps what the file says
  SectorPacking packing = SectorPacking::none;
  std::size_t packed_length = 0;  // the bytes at data_offset a packed sector takes
  // Flux: the revolution of its track's reading, from 0, that gave the copy the sector holds;
  // no_revolution for an image of sectors.
  std::int16_t revolution = no_revolution;
};

// The data rate of a track in kbit/s as the file gives it (250, 300, 500, 1000), or this.
inline constexpr int data_rate_not_recorded = 0;

struct DisketteTrack {
  int cylinder = 0;  // physical position of the track
  int head = 0;
  int data_rate = data_rate_not_recorded;
  // Some formats' writers are known to mark FM sectors MFM (D88) or leave the recording mode
  // out (EDSK): such a density is never held against a read.
  bool density_recorded = true;
  // The image should hold the track and does not (a file missing from a flux set): no sectors.
  bool missing = false;
  std::vector<DisketteSector> sectors;  // in the order the image gives them
  // A track decoded from flux or bit cells: the most revolutions of it any reading went through
  // (a conversion stops at the first that leaves every sector read); 0 for the other formats.
  int revolutions = 0;
};

struct Diskette {
  std::vector<DisketteTrack> tracks;
  // Where the bytes of the sectors lie: a diskette read from an image keeps its sectors in the
  // image file's bytes (offsets below file.size(), the file outlives the diskette), and what the
  // reader makes itself follows in data; a diskette built in memory has all its bytes in data.
  std::span<const std::uint8_t> file;
  std::vector<std::uint8_t> data;
  // Set once the file under those bytes was found cut short while they are read (the host maps
  // zeros in its place): from then on they are not the image's. Null for a diskette whose bytes
  // cannot change.
  const std::atomic<bool>* file_cut = nullptr;
  // The reader that read it: "IMD", "D88", "raw", "TD0", "EDSK", "SCP", "HFE" or "KryoFlux";
  // and for a raw dump, its layout; for a CPC DSK, "extended" or "plain".
  const char* format = "";
  const char* layout = "";
};

constexpr std::size_t sector_length(std::uint8_t size_code) { return std::size_t{128} << size_code; }

// The first count bytes of the sector's data (count at most data_length) put at out, a packed
// sector expanded there. False when its packed bytes no longer expand to its data: only a file
// changed underneath since it was read does that, and out then holds what could be made of it.
bool copy_sector_data(const Diskette& diskette, const DisketteSector& sector, std::uint8_t* out, std::size_t count);

// The sector's bytes at that length: what the record holds, and 00h for the rest.
std::vector<std::uint8_t> sector_bytes(const Diskette& diskette, const DisketteSector& sector, std::size_t length);

// What a reader made of a file: not its format at all, its format but broken (at an offset, with
// a text of the system saying what is wrong), its format in a kind this reader does not read (with
// a text saying which), read into the diskette, or stopped on request before it was read whole.
enum class ImageVerdict { not_this_format, broken, unsupported, read, stopped };

struct ImageReading {
  ImageVerdict verdict = ImageVerdict::not_this_format;
  std::size_t fault_offset = 0;
  SystemText fault{};
  // The fault lies inside a compressed stream: its offset counts in the image as it reads once
  // unpacked, not in the file.
  bool offset_in_unpacked_image = false;
  // The fault lies in another file of a set (a KryoFlux stream file): that file's name.
  std::string fault_file{};
};

// How much a reader does: flux images may stop at the first good reading of every sector of a
// track, unless every revolution is asked for (a listing counts what each one holds). What the
// processor offers that a reader may use comes in with them.
struct ImageReadOptions {
  bool every_revolution = false;
  bool carryless_multiply = false;  // PCLMULQDQ with SSSE3: Teledisk's CRCs by folding
  // Raw dumps in the layouts of every diskette type, by positions 72 and 76 of the volume label;
  // otherwise in those the DOS program knows alone (Diskette 2D, and FM 26 x 128 on every track).
  bool every_diskette_type = true;
  // Set from outside while a reader works (Ctrl-C): a reader that finds it set answers stopped.
  // Readers look at it at least once a track, so that no image keeps a run from ending.
  const std::atomic<bool>* stop = nullptr;
  // Told after each track a flux reader has decoded: how many of how many (a progress line).
  std::function<void(int tracks_read, int tracks)> track_read = {};
};

inline void note_track_read(const ImageReadOptions& options, int tracks_read, int tracks) {
  if (options.track_read) options.track_read(tracks_read, tracks);
}

inline bool stop_asked(const ImageReadOptions& options) { return stop_asked(options.stop); }

// Each reader answers for its own format. A diskette it reads may point into source.bytes(), so
// the source must outlive it.
using ImageReader = ImageReading (*)(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);

ImageReading read_imd_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_edsk_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_d88_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_raw_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_td0_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
// Flux and bit-cell images, decoded to sectors as they are read (images/flux_decoder.h). A
// KryoFlux set is named by any one of its files; the others are opened beside it.
ImageReading read_scp_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_hfe_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);
ImageReading read_kryoflux_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);

// Tries the readers in turn; the first that knows the file decides.
ImageReading read_diskette_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette);

// Helpers the readers share.
inline ImageReading image_read() { return {ImageVerdict::read, 0, {}}; }
inline ImageReading image_broken(std::size_t offset, SystemText fault) { return {ImageVerdict::broken, offset, fault}; }
constexpr std::uint32_t sector_id_key(const SectorId& id) {
  return static_cast<std::uint32_t>(id.cylinder) << 24 | id.head << 16 | id.record << 8 | id.size_code;
}
bool has_two_sectors_with_one_id(const DisketteTrack& track);

// What no real diskette passes, held against every image whatever its headers count, so that a
// read costs time and memory in proportion to the file. The fullest real tracks hold 26 sectors
// of 128 bytes (8-inch FM), 36 of 512 (2.88 MB) or one of 8 KB; at 1 Mbit/s and 300 rpm a track
// has room for 25,000 bytes. The bounds leave room for copy protection's sectors that overlap or
// run on past the index: 255 sectors (all an IMD or TD0 count can say) and 64 KB of sector data
// a track. One track per position, 256 cylinders (all a sector ID names) on two heads, keeps an
// image within 512 tracks, 130,560 sectors and 32 MB of sector data.
inline constexpr std::size_t most_sectors_per_track = 255;
inline constexpr std::size_t most_track_data = std::size_t{64} << 10;
inline constexpr std::size_t most_tracks = 2 * 256;

// The fault of a track with more sectors or more sector data than those bounds, or nullptr. The
// sector data of a track are what reads of its sectors return.
const SystemText* track_bound_passed(const DisketteTrack& track);

// The tracks in cylinder and head order (the order of the record where two share a place).
std::vector<const DisketteTrack*> tracks_in_place_order(const Diskette& diskette);

// Faults that more than one format can show.
inline constexpr SystemText size_code_fault = "セクタサイズコードが範囲外です"_text;
inline constexpr SystemText same_id_fault = "同じＩＤのセクタが二つあります"_text;
inline constexpr SystemText past_the_track_fault = "セクタがトラックの終わりを越えています"_text;
inline constexpr SystemText head_fault = "ヘッドの値が範囲外です"_text;
inline constexpr SystemText same_track_fault = "同じトラックが二つあります"_text;
inline constexpr SystemText too_many_sectors_fault = "トラックのセクタが255を越えています"_text;
inline constexpr SystemText too_much_track_data_fault = "トラックのセクタデータが64KBを越えています"_text;
