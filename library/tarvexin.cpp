// The library's calls over the core: images opened into a drive, conversions into a caller's
// sink or into files, the export.
#include "tarvexin/tarvexin.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "convert/conversion_settings.h"
#include "convert/data_set_transfer.h"
#include "diskette/disk_bios.h"
#include "diskette/merged_diskette.h"
#include "images/imd_writer.h"
#include "labels/directory_scan.h"
#include "labels/label_area.h"
#include "library/internals.h"

namespace tarvexin {

namespace {

Text text_of(SystemText text) { return {text.shift_jis(), text.utf8}; }

// Whatever is not DisketteTypes::every falls to the 2D rules. read_options makes the same test for
// the loader, so a new DisketteTypes value needs its case in both places, or an image would be
// loaded under one rule and its labels read under another.
VolumeRules volume_rules(const OpenOptions& options) {
  return options.diskette_types == DisketteTypes::every ? VolumeRules::every_type : VolumeRules::diskette_2d;
}

ImageError image_error_of(const ImageFault& fault) {
  // The kind crosses over by its number, so ImageError::Kind must keep the same order as
  // ImageFault::Kind.
  return {static_cast<ImageError::Kind>(fault.kind), fault.host_error, text_of(fault.fault), fault.offset,
          fault.offset_in_unpacked_image, fault.fault_file, fault.refused_path};
}

// The common end of the three open_image calls: a fault becomes the caller's error, and a loaded
// image becomes a list of one, so that the rest of the library handles one image and several
// alike.
Result<Image, ImageError> opened(Result<std::unique_ptr<LoadedImage>, ImageFault> loaded, const OpenOptions& options) {
  if (!loaded) return failure(image_error_of(loaded.error()));
  std::vector<std::unique_ptr<LoadedImage>> images;
  images.push_back(std::move(*loaded));
  return Image::Internals::make(std::move(images), volume_rules(options));
}

// The volume label, FM as every type records it, or MFM as some systems wrote cylinder 0.
constexpr TrackFormat volume_label_formats[] = {index_track, mfm_index_track};

// Numbers 0 to 255 fill that byte exactly. With a higher limit, image 256 would share its number
// with image 0.
constexpr std::size_t most_images = 256;  // a read names its source in one byte

ImageReadOptions read_options(const OpenOptions& options) {
  return {.every_revolution = options.every_revolution,
          .every_diskette_type = options.diskette_types == DisketteTypes::every,
          .stop = options.stop,
          .track_read = options.track_read};
}

}  // namespace

const char* version() { return TARVEXIN_VERSION; }

const char* kanji_code_name(KanjiCode code) {
  // AUTO is answered before the table is touched. The other codes index it by their value, so its
  // order must follow the enumerators of KanjiCode.
  return code == KanjiCode::AUTO ? "AUTO" : kanji_code_names[static_cast<int>(code)];
}

// Turns the core's detection into the library's type for listings, conversions and the file screen
// alike. The tied codes are cast one by one because the two KanjiCode enums are distinct types;
// both must give a code the same number.
CodeGuess guess_of(const CodeDetection& detection) {
  CodeGuess guess{static_cast<KanjiCode>(detection.guess), detection.confidence, {}, detection.scores};
  for (const ::KanjiCode code : detection.tie) guess.tie.push_back(static_cast<KanjiCode>(code));
  return guess;
}

std::optional<KanjiCode> kanji_code_named(std::string_view text) {
  ::KanjiCode code;
  // The leading :: picks the core's function; without it the name would be looked up in this
  // namespace first. code has no value until that call succeeds, so it is read only after the
  // test.
  if (!::kanji_code_named(text, code)) return std::nullopt;
  return static_cast<KanjiCode>(code);
}

Result<Image, ImageError> open_image(const std::string& path, const OpenOptions& options) {
  return opened(load_image_file(path, read_options(options)), options);
}

Result<Image, ImageError> open_image(std::span<const std::uint8_t> bytes, const std::string& name,
                                     const OpenOptions& options) {
  return opened(load_image_bytes(bytes, name, read_options(options)), options);
}

// The caller gives up its vector here, which spares a copy of the image. Image::close is the way
// to take back the bytes that a loaded image owns.
Result<Image, ImageError> open_image(std::vector<std::uint8_t>&& bytes, const std::string& name,
                                     const OpenOptions& options) {
  return opened(load_image_bytes(std::move(bytes), name, read_options(options)), options);
}

Result<Image, ImagesError> open_images(const std::vector<std::string>& paths, const OpenOptions& options) {
  // An empty list is answered as a file that is not there, at index 0. Past this point at least
  // one image is taken for granted: path, format and layout all ask for the first.
  if (paths.empty()) return failure(ImagesError{ImagesError::Kind::image, 0, {ImageError::Kind::cannot_read, ENOENT, {}}});
  std::vector<std::unique_ptr<LoadedImage>> images;
  for (std::size_t i = 0; i < paths.size() && i < most_images; ++i) {
    auto loaded = load_image_file(paths[i], read_options(options));
    // The first image that fails ends the opening. i tells the caller which path it was, and the
    // images loaded before it are freed with the vector.
    if (!loaded) return failure(ImagesError{ImagesError::Kind::image, i, image_error_of(loaded.error())});
    images.push_back(std::move(*loaded));
  }
  Image image = Image::Internals::make(std::move(images), volume_rules(options));
  // The volume label says which diskette an image is of: images of two are not read as one. Each
  // image's copy is read in the density its index track holds it in.
  const SectorAddress volume_label = sector_address(volume_label_number, diskette_2d_geometry());
  // This comes after make because the copies are compared through the finished drive. The error
  // carries both images of the pair: the first in the field that holds the path's index above, the
  // second in the last field.
  if (const auto differing = differing_good_copies(image.internals().drive, volume_label, volume_label_formats))
    return failure(ImagesError{ImagesError::Kind::volume_labels_differ, differing->first, {}, differing->second});
  return image;
}

Image Image::Internals::make(std::vector<std::unique_ptr<LoadedImage>> loaded, VolumeRules volume_rules) {
  auto internals = std::make_unique<Internals>();
  std::vector<const Diskette*> diskettes;
  // The pointers are gathered before loaded is moved from, and they stay good afterwards: moving
  // the vector moves the unique_ptrs, not the LoadedImage objects they own. Holding the images by
  // value, in a vector that may reallocate, would lose that.
  for (const auto& image : loaded) diskettes.push_back(&image->diskette);
  internals->drive = Drive(diskettes);
  internals->volume_rules = volume_rules;
  internals->loaded = std::move(loaded);
  return Image(std::move(internals));
}

Image::Image(std::unique_ptr<Internals> internals) : internals_(std::move(internals)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Internals to
// destroy it. A moved-from Image holds a null internals_, which path, sources and the other
// readers dereference without a test, so it may only be assigned to, closed or destroyed.
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

std::vector<std::uint8_t> Image::close() && {
  // The internals move to a local, which leaves the Image empty, so that a second close returns no
  // bytes. The result is built from the first image's bytes before the local is destroyed; the
  // drive and any further images go with it.
  const std::unique_ptr<Internals> internals = std::move(internals_);
  if (internals == nullptr || internals->loaded.empty()) return {};
  return std::move(internals->loaded.front()->owned_bytes);
}

// With several images, these three answer for the first one opened, and sources gives them all.
// The reference points into the loaded image, so it ends with the Image or its close.
const std::string& Image::path() const { return internals_->first().path; }
const char* Image::format() const { return internals_->first().diskette.format; }
const char* Image::layout() const { return internals_->first().diskette.layout; }

std::vector<Image::Source> Image::sources() const {
  std::vector<Source> sources;
  // The order is that of opening.
  for (const auto& image : internals_->loaded)
    sources.push_back({image->path, image->diskette.format, image->diskette.layout});
  return sources;
}

// One image can have been read from more than one file, so the identities are joined into one flat
// list. Both read_from and the guard on output files in convert_to_files rest on it.
std::vector<FileIdentity> Image::Internals::files() const {
  std::vector<FileIdentity> files;
  for (const auto& image : loaded) files.insert(files.end(), image->files.begin(), image->files.end());
  return files;
}

bool Image::read_from(const std::string& path) const {
  struct stat status {};
  // A path that stat cannot reach, such as a file yet to be created, is answered with false.
  if (::stat(path.c_str(), &status) != 0) return false;
  const std::vector<FileIdentity> files = internals_->files();
  // Device and inode are compared, not the spelling of the path, so another relative path, a
  // symbolic link or a hard link to an image's file is recognised too.
  return std::find(files.begin(), files.end(), FileIdentity{status.st_dev, status.st_ino}) != files.end();
}

std::vector<Text> disk_error_messages(std::uint16_t status) {
  std::vector<Text> texts;
  for (const SystemText& message : ::disk_error_messages(status)) texts.push_back(text_of(message));
  return texts;
}

SectorPlace place_of(const SectorAddress& address) {
  return {address.number, address.cylinder, address.head, address.record};
}

// Only a disk error carries a place and a status. The switch has no default, so a compiler can
// point out a kind added later; stopped leaves it by the break and takes the return below.
Error error_of(const LabelAreaFault& fault) {
  switch (fault.kind) {
    case LabelAreaFault::Kind::disk_error: return {Error::Kind::disk_error, place_of(fault.address), fault.status};
    case LabelAreaFault::Kind::sector_size: return {Error::Kind::volume_sector_size};
    case LabelAreaFault::Kind::no_such_type: {
      Error error{Error::Kind::volume_type};
      error.volume_type_positions = {static_cast<char>(fault.position_72), static_cast<char>(fault.position_76)};
      return error;
    }
    case LabelAreaFault::Kind::extension_count: return {Error::Kind::volume_extension_count};
    case LabelAreaFault::Kind::too_many_extensions: return {Error::Kind::too_many_extensions};
    case LabelAreaFault::Kind::extension_not_256: return {Error::Kind::extensions_not_256};
    case LabelAreaFault::Kind::out_of_memory: return {Error::Kind::no_memory_for_labels};
    case LabelAreaFault::Kind::stopped: break;
  }
  return {Error::Kind::stopped};
}

std::vector<DamagedLabel> damaged_labels_of(const LabelArea& area) {
  std::vector<DamagedLabel> labels;
  for (const LabelDamage& damage : area.damaged) labels.push_back({place_of(damage.address), damage_kind_of(damage.kind)});
  return labels;
}

DamageKind damage_kind_of(SectorDamage damage) {
  // Two kinds are enough for the caller: whatever damage is not a CRC error counts as unreadable.
  return damage == SectorDamage::crc_error ? DamageKind::crc_error : DamageKind::unreadable;
}

// Listing, map, conversion and export all get their label area here, so they read it by the rules
// chosen when the image was opened. The area is loaded anew on each call. stop may be null, as
// export_imd passes it.
Result<LabelArea, LabelAreaFault> label_area_of(const Image& image, const std::atomic<bool>* stop, bool salvage) {
  return load_label_area(image.internals().drive, image.internals().volume_rules, stop, salvage);
}

Error error_of(const TransferFault& fault) {
  switch (fault.kind) {
    case TransferFault::Kind::disk_error: return {Error::Kind::disk_error, place_of(fault.address), fault.status};
    case TransferFault::Kind::write_failed: return {Error::Kind::write_failed, {}, 0, fault.name};
    case TransferFault::Kind::out_of_memory: return {Error::Kind::out_of_memory};
    case TransferFault::Kind::stopped: break;
  }
  return {Error::Kind::stopped};
}

// Adds to an error the path of the first image whose file was found cut short, and leaves its kind
// and other fields alone. An image without a file_cut flag is passed over, and if no flag is set
// the error returns as it came. The flag is read when the error is made, so a cut noticed during
// the failed read is seen.
Error in_image(const Image& image, Error error) {
  for (const auto& loaded : image.internals().loaded)
    if (loaded->diskette.file_cut != nullptr && loaded->diskette.file_cut->load(std::memory_order_relaxed)) {
      error.cut_image = loaded->path;
      break;
    }
  return error;
}

namespace {

// Bytes for the caller, gathered so that the sink is called once a buffer, not once a record. A
// Shift_JIS line's line ends become CR LF, as in the file.
class BufferedSink final : public RecordSink {
 public:
  // The sink is kept by reference and must outlive this object. The destructor does not flush, so
  // the owner has to call flush once the transfer is over, as convert_first does.
  BufferedSink(const Sink& sink, bool widen_line_ends) : sink_(sink), widen_(widen_line_ends) {}

  std::uint8_t* line_room(std::size_t count) override {
    // The room grows and never shrinks, so one allocation serves many lines. The pointer is good
    // until a later call asks for more, and put_line then reads the line from this same buffer.
    if (line_.size() < count) line_.resize(count);
    return line_.data();
  }
  bool put_line(std::size_t length) override {
    const std::uint8_t* at = line_.data();
    const std::uint8_t* const end = at + length;
    // Searching byte by byte is enough, since 0x0A cannot be the second byte of a Shift_JIS
    // character. For 41 0A 42 the first round writes 41 0D 0A, the second finds no line end and
    // leaves the loop, and the insert below adds 42.
    while (widen_ && at < end) {
      const auto* line_end = static_cast<const std::uint8_t*>(std::memchr(at, 0x0A, static_cast<std::size_t>(end - at)));
      if (line_end == nullptr) break;
      out_.insert(out_.end(), at, line_end);
      out_.push_back(0x0D);
      // at moves onto the line end itself, so that it is written after the 0x0D and the next
      // search starts behind it.
      at = line_end;
      out_.push_back(*at++);
    }
    // What is left after the last line end, or the whole line when nothing is widened.
    out_.insert(out_.end(), at, end);
    // False comes back only when a flush was due and the caller's sink refused it. The size is
    // tested after the line is added, so the sink can be handed more than flush_size bytes at
    // once.
    return out_.size() < flush_size || flush();
  }
  // Record bytes go out unchanged, whatever widen_ says.
  bool put_record(const std::uint8_t* bytes, std::size_t count) override {
    out_.insert(out_.end(), bytes, bytes + count);
    return out_.size() < flush_size || flush();
  }
  bool flush() {
    // An empty buffer counts as taken without a call, so the caller's sink never receives an empty
    // span. The buffer is cleared even after a refusal, so refused bytes are not offered twice.
    const bool taken = out_.empty() || sink_(out_);
    out_.clear();
    return taken;
  }

 private:
  static constexpr std::size_t flush_size = 64 * 1024;
  const Sink& sink_;
  bool widen_;
  std::vector<std::uint8_t> line_;
  std::vector<std::uint8_t> out_;
};

DamagedRecords damaged_records_of(const ::DamagedRecords& records) {
  return {records.first_record, records.last_record, place_of(records.address), damage_kind_of(records.kind)};
}

// The runs of damaged records a salvaging transfer tells of, as the library gives them.
class DamageWatcher final : public RecordWatcher {
 public:
  // The list belongs to the caller and is filled while the transfer runs, so it must stay in place
  // until the transfer returns.
  explicit DamageWatcher(std::vector<DamagedRecords>& damaged) : damaged_(damaged) {}
  void record_written(std::int32_t) override {}
  void damaged(const ::DamagedRecords& records) override { damaged_.push_back(damaged_records_of(records)); }

 private:
  std::vector<DamagedRecords>& damaged_;
};

bool same_name(const char* label_name, std::string_view wanted) {
  // The name is taken by its width, not up to a terminator. Trailing blanks are dropped on both
  // sides, so "DATA" finds a field padded with blanks, and an empty name finds a blank one. Case
  // counts, and a '?' stands for itself here.
  std::string_view name(label_name, data_set_name_width);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  return name == wanted;
}

::ConversionSettings settings_of(const ConversionSettings& given) {
  ::ConversionSettings settings;
  settings.detect_code = given.kanji_code == KanjiCode::AUTO;
  // AUTO is not cast to the core's enum: detect_code carries that wish, and JEF merely fills the
  // field. convert_first replaces it with the guess before the code is used for the text form.
  settings.kanji_code = settings.detect_code ? ::KanjiCode::JEF : static_cast<::KanjiCode>(given.kanji_code);
  settings.source_drive = given.source_drive;
  // The length is that of the core's array, so the library's pattern must be at least as long.
  // convert_first does not choose its data set by this pattern.
  std::memcpy(settings.name_pattern, given.name_pattern, sizeof settings.name_pattern);
  settings.append = given.append;
  settings.keep_trailing_spaces = given.keep_trailing_spaces;
  settings.omit_line_end = given.omit_line_end;
  settings.utf8_text = given.utf8_text;
  settings.no_clobber = given.no_clobber;
  // salvage is not among these settings; it travels beside them in the TransferSource.
  return settings;
}

// The library's screen as the transfer's.
class ScreenOfFiles final : public TransferScreen {
 public:
  // Each call is passed straight on to the caller's screen; only code_found and damaged first turn
  // the core's types into the library's. The screen is held by reference and must outlive the
  // scan.
  explicit ScreenOfFiles(FileScreen& screen) : screen_(screen) {}
  void refused(std::string_view name) override { screen_.refused(name); }
  void not_opened(std::string_view name, int host_error) override { screen_.not_opened(name, host_error); }
  void kept(std::string_view name) override { screen_.kept(name); }
  void code_found(const CodeDetection& code) override { screen_.code_found(guess_of(code)); }
  void converting(std::string_view name) override { screen_.converting(name); }
  void record_written(std::int32_t count) override { screen_.record_written(count); }
  void converted(std::int32_t records) override { screen_.converted(records); }
  void written_as_copy(std::string_view name, int copy) override { screen_.written_as_copy(name, copy); }
  void date_not_set() override { screen_.date_not_set(); }
  void damaged(const ::DamagedRecords& records) override { screen_.damaged(damaged_records_of(records)); }

 private:
  FileScreen& screen_;
};

}  // namespace

namespace {

// The first data set label the walk meets that is the one wanted, converted into the sink; a
// label without lengths converts to no records.
Result<ConvertedDataSet, Error> convert_first(const Image& image, const ConversionSettings& settings, const Sink& sink,
                                              const std::atomic<bool>* stop,
                                              const std::function<bool(const LabelWalk&)>& wanted,
                                              std::string_view shown_name) {
  const Drive& drive = image.internals().drive;
  Result<LabelArea, LabelAreaFault> area = label_area_of(image, stop, settings.salvage);
  if (!area) return failure(in_image(image, error_of(area.error())));
  LabelWalk walk;
  begin_label_walk(walk, *area);
  while (next_data_set_label(walk)) {
    if (!wanted(walk)) continue;
    DataSetLabel label{};
    // The open pattern leaves the choice of data set to wanted alone; the verdict then speaks only
    // of the label itself.
    const LabelVerdict verdict = parse_data_set_label("????????", walk.name, walk.label, area->geometry, label);
    // A refused label ends the search, even if a later label would also be the one wanted.
    if (verdict == LabelVerdict::refuse) return failure(Error{Error::Kind::label_refused, {}, 0, walk.name});
    ::ConversionSettings internal = settings_of(settings);
    ConvertedDataSet converted;
    converted.code = settings.kanji_code;
    // The sink has not been called at this point. code still holds what the caller asked for,
    // which may be AUTO, and found stays empty.
    if (verdict == LabelVerdict::pass_over) return converted;
    const TransferSource source{drive, area->geometry, stop, settings.salvage};
    if (internal.detect_code) {
      // Detection reads the data set before the transfer does, so a fault here leaves the caller's
      // sink untouched.
      const Result<CodeDetection, TransferFault> code = detect_data_set_code(source, label, internal);
      if (!code) return failure(in_image(image, error_of(code.error())));
      internal.kanji_code = code->guess;
      converted.found = guess_of(*code);
      converted.code = converted.found->guess;
    }
    // The form is made after detection because it depends on the code, which under AUTO is settled
    // only by the lines above.
    const RecordTextForm form = record_text_form(internal);
    const bool text = internal.kanji_code != ::KanjiCode::BINARY;
    // Line ends are widened for Shift_JIS text alone; binary records and UTF-8 lines go out as the
    // transfer makes them.
    BufferedSink buffered(sink, text && !settings.utf8_text);
    DamageWatcher watcher(converted.damaged);
    const Result<std::int32_t, TransferFault> records =
        transfer_records(source, label, text ? &form : nullptr, buffered, watcher);
    // Buffers already handed to the sink cannot be taken back, so after an error here the caller
    // may hold the beginning of the data set.
    if (!records) return failure(in_image(image, error_of(records.error())));
    // The last bytes, fewer than flush_size, are still in the buffer. Without this call a small
    // data set would report its records and deliver nothing.
    if (!buffered.flush()) return failure(Error{Error::Kind::write_failed, {}, 0, walk.name});
    converted.records = *records;
    return converted;
  }
  return failure(Error{Error::Kind::no_such_data_set, {}, 0, std::string(shown_name)});
}

}  // namespace

Result<std::int32_t, Error> convert(const Image& image, std::string_view data_set, const ConversionSettings& settings,
                                    const Sink& sink, const std::atomic<bool>* stop) {
  // Of several data sets with the same name, the first the walk meets is taken; convert_data_set
  // can reach the others.
  const auto named = [data_set](const LabelWalk& walk) { return same_name(walk.name, data_set); };
  Result<ConvertedDataSet, Error> converted = convert_first(image, settings, sink, stop, named, data_set);
  if (!converted) return failure(converted.error());
  // Only the count is returned: the code found and the damaged records are dropped, so a caller
  // that salvages and wants them should use convert_data_set.
  return converted->records;
}

Result<ConvertedDataSet, Error> convert_data_set(const Image& image, const ListedDataSet& data_set,
                                                 const ConversionSettings& settings, const Sink& sink,
                                                 const std::atomic<bool>* stop) {
  const auto placed = [&data_set](const LabelWalk& walk) {
    // Sector number and half together identify a label, so data sets that share a name stay apart.
    // The row must come from a listing of the same diskette; its name serves only for the error
    // when no label is at that place.
    return walk.address.number == data_set.label_sector.number && walk.half == data_set.half;
  };
  return convert_first(image, settings, sink, stop, placed, data_set.name);
}

Result<std::int32_t, Error> convert(const Image& image, std::string_view data_set, const ConversionSettings& settings,
                                    std::ostream& out, const std::atomic<bool>* stop) {
  const Sink to_stream = [&out](std::span<const std::uint8_t> bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The state of the stream after the write is the sink's answer, so a failed write ends the
    // conversion as an error. The stream is not flushed here.
    return static_cast<bool>(out);
  };
  return convert(image, data_set, settings, to_stream, stop);
}

Result<void, Error> convert_to_files(const Image& image, const ConversionSettings& settings,
                                     const Destination& destination, FileScreen& screen,
                                     const std::atomic<bool>* stop) {
  const Drive& drive = image.internals().drive;
  Result<LabelArea, LabelAreaFault> area = label_area_of(image, stop, settings.salvage);
  if (!area) return failure(in_image(image, error_of(area.error())));
  // The screen hears of damaged labels before the scan starts, so this call comes ahead of those
  // about single data sets.
  screen.labels_read(damaged_labels_of(*area));
  // No data set's file may be one an image was read from.
  const DosDestination files{destination.shown_prefix, destination.host_directory, image.internals().files()};
  ScreenOfFiles shown(screen);
  const Result<void, TransferFault> scanned =
      scan_data_sets({drive, area->geometry, stop, settings.salvage}, *area, settings_of(settings), files, shown);
  if (!scanned) return failure(in_image(image, error_of(scanned.error())));
  return {};
}

const Diskette& diskette_of(const Image& image, Diskette& merged) {
  const auto& loaded = image.internals().loaded;
  // A single image is returned as it is, without a merge, and merged is left untouched. Otherwise
  // the reference is to the caller's merged, which must live as long as the result is used.
  if (loaded.size() == 1) return loaded.front()->diskette;
  std::vector<const Diskette*> diskettes;
  for (const auto& each : loaded) diskettes.push_back(&each->diskette);
  merged = merged_diskette(diskettes);
  return merged;
}

std::vector<std::uint8_t> export_imd(const Image& image, const ExportOptions& options) {
  Diskette merged;
  const Diskette& diskette = diskette_of(image, merged);
  ImdWriting writing;
  writing.compress = true;  // as ImageDisk writes a sector of one byte value
  writing.written = {options.year, options.month, options.day, options.hour, options.minute, options.second};
  writing.comment = options.comment;
  // A track whose image records no density is written in the density its type records it in.
  if (const Result<LabelArea, LabelAreaFault> area = label_area_of(image, nullptr); area)
    writing.unrecorded_densities = area->geometry;
  // The notes are asked for last because they are drawn from the settings above, densities
  // included, and they follow the caller's own comment lines. If the label area does not read, the
  // densities stay unset and the export goes on.
  for (std::string& note : imd_export_notes(diskette, writing)) writing.comment.push_back(std::move(note));
  return imd_image(diskette, writing);
}

}  // namespace tarvexin
