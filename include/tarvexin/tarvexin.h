#pragma once
// tarvexin as a library: read an image of an IBM exchange diskette (IMD, TD0, EDSK, D88, raw,
// SCP, HFE or a KryoFlux stream set), list its data sets with their labels and how each sector
// they need reads, and convert a data set into the bytes of its file (records unchanged, or text
// lines in Shift_JIS or UTF-8 from one of the host kanji codes) for a sink of the caller's.
//
// Nothing here keeps state between calls or writes to the screen: every call gets what it needs
// passed in and gives back a value or an error value. Two images may be listed and converted on
// two threads at once; one image may be read from several threads.
//
//   auto image = tarvexin::open_image("disk.imd");
//   if (!image) return report(image.error());
//   auto listing = tarvexin::list(*image);
//   for (const auto& data_set : listing->data_sets) ...
//   std::ofstream file(name, std::ios::binary);
//   tarvexin::convert(*image, "CUSTOMER", {.kanji_code = tarvexin::KanjiCode::KEIS, .utf8_text = true}, file);

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvexin/result.h"

namespace tarvexin {

// The library's version, as `tarvexin --version` shows it.
const char* version();

// A text of the system, zero-terminated, in the two codes a console writes: Shift_JIS, in which
// the messages were first written, and UTF-8.
struct Text {
  const char* shift_jis = "";
  const char* utf8 = "";
};

// AUTO is no code of a host: each data set's code is found from its records.
enum class KanjiCode : std::uint8_t { BINARY = 0, JEF = 1, KEIS = 2, EJSE = 3, INTERNAL = 4, AUTO = 5 };

// "BINARY", "JEF", "KEIS", "EJSE", "INTERNAL" or "AUTO".
const char* kanji_code_name(KanjiCode code);
// The host's code (not AUTO) whose name the whole text is, the letters a to z compared without
// regard to case.
std::optional<KanjiCode> kanji_code_named(std::string_view text);

// Which code a data set's records are in, as found from them.
struct CodeGuess {
  KanjiCode guess = KanjiCode::BINARY;  // BINARY when no text code explains them better than chance
  double confidence = 0;                 // the guess's share of the probability of all five, 0 to 1
  std::vector<KanjiCode> tie;            // the codes whose lines are the guess's, the guess among them
  std::array<double, 5> scores{};        // by KanjiCode value, BINARY to INTERNAL: higher is better
};

// ---- images ----------------------------------------------------------------------------------

struct ImageError {
  enum class Kind {
    cannot_read,     // the host refused the file (or one of its set): host_error is its errno
    not_a_file,      // it (or one of its set) is a pipe, a socket or another thing than a file
    unknown_format,  // no reader knows the file
    unsupported,     // its reader does not read its kind: fault says which
    broken,          // broken at offset: fault says how
    stopped,         // the stop flag was set while it was read
  };
  Kind kind = Kind::cannot_read;
  int host_error = 0;
  Text fault;
  std::size_t offset = 0;
  // The offset counts in the image unpacked (a fault inside a compressed stream), not in the file.
  bool offset_in_unpacked_image = false;
  // The fault lies in another file of a set (a KryoFlux stream file): its name.
  std::string fault_file{};
  // cannot_read and not_a_file: the path of the file refused, the one named or one of its set.
  std::string refused_path{};
};

// The IBM diskette types an image is read as. Every type: Diskette 1, 2 and 2D (FM or MFM data
// of 128 to 1024 bytes a sector, one or two sides), as positions 72 and 76 of the volume label
// name it and the tracks bear it out. Diskette 2D alone: as the DOS program reads every diskette,
// position 72 unread and 128-byte data sectors refused (volume_sector_size), raw dumps in its
// layouts only.
enum class DisketteTypes { every, diskette_2d };

struct OpenOptions {
  // Decode every revolution of a flux image (for listings and exports), not only until every
  // sector of a track has read well.
  bool every_revolution = false;
  DisketteTypes diskette_types = DisketteTypes::every;
  // Set from outside (Ctrl-C, a deadline): reading stops within a track.
  const std::atomic<bool>* stop = nullptr;
  // Called after each track of a flux image is decoded, with how many of how many (the other
  // formats read too fast to tell): a progress line.
  std::function<void(int tracks_read, int tracks)> track_read = {};
};

class Image;

// The image file at path; a KryoFlux set is named by any one of its files. A sector image is
// mapped under a read lease where the system grants one, so that it stays as it was read however
// its file changes: the first such opening installs the process's handlers of SIGBUS (passing
// on every fault outside the mappings) and of SIGRTMIN + 4, the lease's signal.
Result<Image, ImageError> open_image(const std::string& path, const OpenOptions& options = {});
// An image held in memory (copied); name stands for its file name.
Result<Image, ImageError> open_image(std::span<const std::uint8_t> bytes, const std::string& name = "image",
                                     const OpenOptions& options = {});
// The same, the bytes taken over by the image rather than copied.
Result<Image, ImageError> open_image(std::vector<std::uint8_t>&& bytes, const std::string& name = "image",
                                     const OpenOptions& options = {});

// Why several images of one diskette do not make one: an image among them cannot be read at all
// (error says why), or two hold good copies of the volume label that differ (image and other).
struct ImagesError {
  enum class Kind { image, volume_labels_differ };
  Kind kind = Kind::image;
  std::size_t image = 0;  // the index of the image in the paths
  ImageError error{};     // image
  std::size_t other = 0;  // volume_labels_differ: the image whose label is not image's
};

// Several images of one diskette (any formats, two drives, two captures, a disk cleaned and read
// again), read as one: each sector from the first image, in the order given, that holds a good
// copy; with none good, the CRC-error copy most of them hold (the first of those); two good copies
// that differ are a conflict, the first answering. The paths must not be empty; one path opens as
// open_image does, at most 256 are read.
Result<Image, ImagesError> open_images(const std::vector<std::string>& paths, const OpenOptions& options = {});

// A diskette read from an image, with everything it was read from.
class Image {
 public:
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  ~Image();

  // Closes the image, handing back the bytes it was opened from when they were handed over or
  // copied (empty for an image read from files): a caller that opens image after image from bytes
  // it read keeps one buffer for all. Nothing else may be asked of the image after.
  std::vector<std::uint8_t> close() &&;

  const std::string& path() const;  // as it was given
  const char* format() const;        // "IMD", "D88", "raw", "TD0", "EDSK", "SCP", "HFE", "KryoFlux"
  const char* layout() const;        // a raw dump's layout, a CPC DSK's kind; "" for the others
  // Whether the file at path is one the image was read from (by device and inode: also through
  // another path or a link, and any file of a set).
  bool read_from(const std::string& path) const;

  // Every image of the diskette in the order given (one unless opened by open_images); the
  // first is the one path(), format() and layout() describe.
  struct Source {
    std::string path;
    std::string format;
    std::string layout;
  };
  std::vector<Source> sources() const;

  struct Internals;
  const Internals& internals() const { return *internals_; }

 private:
  explicit Image(std::unique_ptr<Internals> internals);
  friend Result<Image, ImageError> open_image(const std::string&, const OpenOptions&);
  friend Result<Image, ImageError> open_image(std::span<const std::uint8_t>, const std::string&, const OpenOptions&);
  friend Result<Image, ImageError> open_image(std::vector<std::uint8_t>&&, const std::string&, const OpenOptions&);
  std::unique_ptr<Internals> internals_;
};

// ---- what can go wrong reading the labels and the data -------------------------------------

// A sector on the diskette: the CCHRR number that labels carry, and its parts.
struct SectorPlace {
  std::int32_t number = 0;
  int cylinder = 0;
  int head = 0;
  int record = 0;
};

struct Error {
  enum class Kind {
    disk_error,            // a sector did not read: at place, with the disk BIOS status
    volume_sector_size,    // the volume label names no data sector size (position 76)
    volume_type,           // positions 72 and 76 of the volume label name no type: volume_type_positions
    volume_extension_count,  // position 65 of the volume label is below "0"
    too_many_extensions,   // more than 3 label extension cylinders
    extensions_not_256,    // label extension cylinders with a data sector size other than 256
    no_memory_for_labels,  // the label area found no memory
    out_of_memory,         // a data set's block found no memory
    write_failed,          // a record or the file of data_set could not be written
    stopped,               // the stop flag was set
    no_such_data_set,      // no data set label of that name to convert
    label_refused,         // its label has a negative length field: no block can be read safely
  };
  Kind kind = Kind::disk_error;
  SectorPlace place{};
  std::uint16_t status = 0;
  std::string data_set{};  // JIS8, as the label holds it
  // volume_type: positions 72 and 76 of the volume label, JIS8.
  std::array<char, 2> volume_type_positions{' ', ' '};
  // An image file found cut short under the run (its sectors read as not ready from the cut on):
  // its path, the cause of a disk error; empty otherwise.
  std::string cut_image{};
};

// The messages of a disk error of that status, as the screen shows them between its highlighting
// ("\n\x1b[1m" before, "\x1b[0m" after).
std::vector<Text> disk_error_messages(std::uint16_t status);

// ---- damage: what salvage makes of sectors that do not read well -------------------------------

// A sector read with a CRC error gives its bytes as read; one that cannot be read at all (an ID
// without data, no such sector or track) gives none.
enum class DamageKind { crc_error, unreadable };

// A run of consecutive records (counted from 1) damaged by one sector: over a CRC-error sector
// they are made from its bytes as read; over one that gave none, each is the line of the geta
// mark alone (BINARY: its record length of 00h). A record over both kinds is unreadable, at the
// sector that gave nothing.
struct DamagedRecords {
  std::int32_t first_record = 0;
  std::int32_t last_record = 0;
  SectorPlace place{};
  DamageKind kind = DamageKind::unreadable;
};

// A sector of the label cylinders taken as read with a CRC error, or passed over.
struct DamagedLabel {
  SectorPlace place{};
  DamageKind kind = DamageKind::unreadable;
};

// ---- the listing -----------------------------------------------------------------------------

enum class Verdict { convert, pass_over, refuse };
enum class Reason { none, name_differs, no_lengths, negative_field, record_over_32767 };

// How the sectors a conversion of a data set reads would read.
struct SectorCounts {
  std::int64_t total = 0;
  std::int64_t good = 0;
  std::int64_t deleted = 0;    // a deleted data mark alone: the sector reads
  std::int64_t crc_error = 0;  // with or without a deleted data mark
  std::int64_t missing = 0;    // not found: no such ID, another density or length, no such track
  std::int64_t unreadable = 0;  // its ID is there, the image holds no data for it
  std::int64_t conflict = 0;   // good readings of the sector differ (flux images, several images)
  bool any_bad = false;
  std::int32_t first_bad = 0;  // CCHRR of the first sector that does not read
};

struct ListedDataSet {
  std::string name;  // JIS8, trailing blanks dropped
  SectorPlace label_sector;
  int half = 0;  // the label's half of its sector: 0 at offset 0, 1 at offset 128
  std::array<std::uint8_t, 128> label{};      // JIS8
  std::array<std::uint8_t, 128> raw_label{};  // EBCDIC, as the diskette holds it
  Verdict verdict = Verdict::pass_over;
  Reason reason = Reason::none;
  std::int32_t block_length = 0;
  std::int32_t record_length = 0;  // the block length where the label gives none
  std::int32_t creation_date = 0;  // YYMMDD, 0 when blank
  std::string extent_begin, extent_end, end_of_data;  // the CCHRR fields as the label holds them
  std::int64_t blocks = 0;  // what a conversion writes when every sector reads
  std::int64_t records = 0;
  SectorCounts sectors;
  std::optional<CodeGuess> code;  // for a data set to convert: its code, found from its records
  // The records a salvaging conversion would write damaged, as it finds them.
  std::vector<DamagedRecords> damaged_records;
  // Which image each sector the conversion reads comes from: runs of consecutive sectors, in the
  // order they are read, of one image (an index into Listing::images).
  struct SectorSource {
    SectorPlace first{};
    SectorPlace last{};
    std::size_t image = 0;
  };
  std::vector<SectorSource> sources;
};

// How the tracks of a kind are recorded, and whether the diskette's type records them so (false:
// the image holds them otherwise, and they are read as it holds them).
struct TrackShape {
  bool single_density = false;  // FM; MFM otherwise
  int sector_size = 0;
  int sectors = 0;
  bool as_type = true;
};

// The diskette's type and the geometry its tracks are read in.
struct DisketteLayout {
  std::string type;           // "1", "2" or "2D", as the tracks are read
  std::string labelled_type;  // as positions 72 and 76 of the volume label name it
  int sides = 2;
  TrackShape cylinder_0[2];  // heads 0 and 1 (a one-sided type reads head 0 alone)
  TrackShape data;           // every other cylinder; as_type: the type is the labelled one
  int cylinders = 0;         // the image's: its last cylinder with sectors, plus 1
};

struct Listing {
  std::string image;  // the path, as given (of several images, the first)
  std::string format;
  std::string layout;
  std::vector<Image::Source> images;  // every image, in the order given
  std::array<std::uint8_t, 128> volume_label{};      // JIS8
  std::array<std::uint8_t, 128> raw_volume_label{};  // EBCDIC
  std::int16_t data_sector_size = 0;
  std::int16_t label_extension_count = 0;
  DisketteLayout diskette;
  struct Track {
    int cylinder;
    int head;
  };
  std::vector<Track> missing_tracks;     // tracks the image should hold and does not
  std::vector<ListedDataSet> data_sets;  // in the order of the label area
  // Listed with salvage: the label sectors taken as read or passed over, in diskette order.
  std::vector<DamagedLabel> damaged_labels;
};

// The data sets whose names match the pattern (8 characters, upper case, '?' for any; the
// default matches every name), each with its label and the reads of its sectors. With salvage
// the label area is read as a salvaging conversion reads it.
Result<Listing, Error> list(const Image& image, std::string_view pattern = "????????",
                            const std::atomic<bool>* stop = nullptr, bool salvage = false);

// ---- any image, without its labels ---------------------------------------------------------

// A track as the image holds it, and how its sectors read.
struct TrackDescription {
  int cylinder = 0;
  int head = 0;
  bool missing = false;  // the image should hold it and does not
  int fm_sectors = 0;    // of single density; the others are MFM
  int mfm_sectors = 0;
  int data_rate = 0;                  // kbit/s as the image gives it; 0 when it records none
  std::vector<int> sector_sizes;      // the bytes of its sectors, each size once, smallest first
  std::int64_t good = 0;              // read with a good CRC, no deleted mark
  std::int64_t deleted = 0;           // a deleted mark, data good
  std::int64_t crc_error = 0;         // a data CRC error, a deleted mark or not
  std::int64_t unreadable = 0;        // an ID without data in the image
  std::int64_t conflict = 0;          // good readings that differ (flux images)
};

struct ImageDescription {
  std::string image;  // the path, as given
  std::string format;
  std::string layout;
  std::vector<TrackDescription> tracks;  // in cylinder and head order
};

// What any image holds, an exchange diskette or not: every track with its density, data rate,
// sector sizes and the state of its sectors.
ImageDescription describe(const Image& image);
// ---- the sector map --------------------------------------------------------------------------

// How a sector reads, by the names the listing's JSON and the report use: good, a deleted data
// mark with good data, a CRC error (deleted mark or not), an ID without data in the image, no
// such sector (or track), good readings that differ.
enum class SectorState : std::uint8_t { good, deleted, crc_error, unreadable, missing, conflict };

// "good", "deleted", "crc_error", "unreadable", "missing" or "conflict".
const char* sector_state_name(SectorState state);

struct MappedSector {
  int record = 0;  // R of its ID
  SectorState state = SectorState::missing;
  std::size_t source = 0;  // the image whose copy answers, from 0 in the order given
};

struct MappedTrack {
  int cylinder = 0;
  int head = 0;
  bool single_density = false;  // FM; MFM otherwise (of the sectors as they are read)
  int sector_size = 0;
  int data_rate = 0;    // kbit/s as the image gives it (a flux image: as decoded); 0 when unknown
  int revolutions = 0;  // a flux image: the revolutions of the track decoded; 0 for the others
  std::vector<MappedSector> sectors;  // in record order
};

// A data set's extent as its label gives it, from its first sector to its last.
struct MappedExtent {
  std::string name;  // JIS8, trailing blanks dropped, as the listing gives it
  SectorPlace label_sector;
  int half = 0;
  SectorPlace first;
  SectorPlace last;
};

struct SectorMap {
  // The label area was read: every track of the diskette's type with records 1 to its count, as
  // a conversion reads them. Otherwise each track with the records the image holds, as it holds
  // them, and no label area or data sets.
  bool labelled = false;
  int label_cylinders = 0;  // cylinders 0 to this, less one, hold the label area
  std::size_t images = 1;   // the images read as the diskette: a sector's source counts among them
  std::vector<MappedTrack> tracks;       // by cylinder, then head
  std::vector<MappedExtent> data_sets;  // every data set label, in the order of the label area
};

// Every sector of the diskette as it reads, with the label area and each data set's extent.
// The tracks run to the last cylinder the image or an extent holds.
Result<SectorMap, Error> sector_map(const Image& image, const std::atomic<bool>* stop = nullptr);

// ---- converting ------------------------------------------------------------------------------

// How a run converts: the data sets' kanji code (BINARY: the records unchanged), which data sets
// (the command line's source), and how text lines are made and files written.
struct ConversionSettings {
  KanjiCode kanji_code = KanjiCode::JEF;  // AUTO: found for each data set
  int source_drive = 0;               // the DOS drive of the source: 0 = A to 15 = P
  char name_pattern[9] = "????????";  // 8 characters, upper case, '?' for any, then a terminator
  bool append = false;                // /A: files are appended to
  bool keep_trailing_spaces = false;  // /S
  bool omit_line_end = false;         // /S1
  bool utf8_text = false;             // UTF-8 with LF line ends; Shift_JIS with CR LF otherwise
  // A sector that does not read well ends nothing: each record keeps its place, made as
  // DamagedRecords says, every data set goes on to its end; a label sector read with a CRC error
  // is used as read and one that cannot be read passed over (the volume label must give bytes).
  bool salvage = false;
  bool no_clobber = false;            // a data set whose file exists is passed over, the file kept
};

// Takes the file's bytes as they are made; false stops the conversion (write_failed).
using Sink = std::function<bool(std::span<const std::uint8_t> bytes)>;

// The first data set of that name (JIS8, trailing blanks optional) into the sink, as a
// conversion writes its file (the name pattern, the source drive and append play no part).
// Returns the records converted.
Result<std::int32_t, Error> convert(const Image& image, std::string_view data_set, const ConversionSettings& settings,
                                    const Sink& sink, const std::atomic<bool>* stop = nullptr);
Result<std::int32_t, Error> convert(const Image& image, std::string_view data_set, const ConversionSettings& settings,
                                    std::ostream& out, const std::atomic<bool>* stop = nullptr);

// A data set converted: its records, the code they were converted from, and what salvage made
// of sectors that did not read well.
struct ConvertedDataSet {
  std::int32_t records = 0;
  KanjiCode code = KanjiCode::BINARY;  // the code given, or the one AUTO found
  std::optional<CodeGuess> found;      // AUTO: what it found
  std::vector<DamagedRecords> damaged;  // salvage: the runs of damaged records, in their order
};

// The data set of a listing of the image (found again by the place of its label) into the sink,
// as a conversion writes its file (the name pattern, the source drive and append play no part):
// also one of two data sets of one name.
Result<ConvertedDataSet, Error> convert_data_set(const Image& image, const ListedDataSet& data_set,
                                                 const ConversionSettings& settings, const Sink& sink,
                                                 const std::atomic<bool>* stop = nullptr);

// ---- converting into files, as the DOS program does ---------------------------------------

// Where the files go: the host directory, and the prefix the messages show in front of a name
// (the destination as the user gave it). Without a directory no file can be opened.
struct Destination {
  std::string shown_prefix;
  std::optional<std::string> host_directory;
};

// What a run shows of the data sets as they go, in order.
class FileScreen {
 public:
  virtual ~FileScreen() = default;
  virtual void refused(std::string_view name) = 0;     // a label whose lengths cannot be read safely
  // Its file could not be opened, for the host's reason (an errno value): passed over.
  virtual void not_opened(std::string_view name, int host_error) = 0;
  virtual void kept(std::string_view name) = 0;        // its file exists and no_clobber keeps it
  // AUTO found the data set's code, before its file is opened.
  virtual void code_found(const CodeGuess& code) = 0;
  virtual void converting(std::string_view name) = 0;  // its line begins, the counter at 0
  virtual void record_written(std::int32_t count) = 0;
  virtual void converted(std::int32_t records) = 0;    // the line ends with the count
  // A second data set of a name the run has written went beside the first, to NAME.copy.
  virtual void written_as_copy(std::string_view name, int copy) = 0;
  virtual void date_not_set() = 0;                     // the file's date could not be set
  // Once the label area is read, before the first data set: the label sectors salvage took as
  // read or passed over, in diskette order.
  virtual void labels_read(const std::vector<DamagedLabel>&) {}
  // Salvage: a run of the data set's damaged records, after its count (before the error when its
  // conversion ended early).
  virtual void damaged(const DamagedRecords&) {}
};

// Every data set whose name matches into a file of its name in the destination (created,
// replaced or appended), dated from its label, in the order of the label area. Ends at the first
// error (under salvage no sector is one); the file being written keeps the records written so far.
Result<void, Error> convert_to_files(const Image& image, const ConversionSettings& settings,
                                     const Destination& destination, FileScreen& screen,
                                     const std::atomic<bool>* stop = nullptr);

// ---- export ----------------------------------------------------------------------------------

struct ExportOptions {
  int year = 1990, month = 4, day = 1, hour = 9, minute = 0, second = 0;  // of the header line
  std::vector<std::string> comment;  // ASCII lines; what the file cannot hold follows them
};

// The diskette as an ImageDisk (IMD) file, every sector as read, a sector of one value compressed;
// of several images, every track and sector any of them holds, each as the image reads it.
std::vector<std::uint8_t> export_imd(const Image& image, const ExportOptions& options);

}  // namespace tarvexin
