#include "driver/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "base/calendar.h"
#include "base/sha256.h"
#include "base/stop_flag.h"
#include "dos/dos_file.h"
#include "dos/dos_text.h"
#include "driver/batch_images.h"
#include "driver/batch_keys.h"
#include "driver/manifest.h"
#include "driver/manifest_writer.h"
#include "driver/linux_reports.h"
#include "driver/progress_line.h"
#include "driver/thread_pool.h"
#include "platform/file_digest.h"
#include "platform/host_write.h"
#include "platform/host_directory.h"
#include "platform/host_file.h"
#include "platform/line_file.h"
#include "platform/process.h"
#include "platform/sha256_blocks.h"

namespace {

constexpr const char* manifest_name = "manifest.jsonl";

// What earlier runs wrote into the manifest: of the last line of each image, by a key of the
// image's name, what a run again needs (104 bytes, a folder's name longer than 15 bytes besides);
// and a key of every folder named.
class ResumeIndex {
 public:
  // Each line of the file, in its order.
  void line(std::string_view text) {
    const std::optional<ManifestEntry> entry = read_manifest_entry(text);
    if (!entry) return;
    folders_.insert(name_key(entry->folder));
    const std::optional<Sha256Digest> digest = manifest_digest(entry->sha256);
    lines_.push_back({name_key(entry->image), entry->folder, digest.value_or(Sha256Digest{}), digest.has_value(),
                      entry->settings, entry->result, entry->complete, static_cast<std::uint32_t>(entry->files),
                      static_cast<std::uint32_t>(lines_.size())});
  }

  // Once every line is in: the last of each image alone.
  void settle() {
    std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) {
      return std::tie(a.image, b.order) < std::tie(b.image, a.order);
    });
    lines_.erase(std::unique(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return a.image == b.image; }),
                 lines_.end());
    lines_.shrink_to_fit();
  }

  BatchKeySet& folders() { return folders_; }

  // The last line of the image, by its name in the manifest; nothing when there is none.
  std::optional<ManifestEntry> entry_of(const std::string& name) const {
    const BatchKey key = name_key(name);
    const auto line = std::lower_bound(lines_.begin(), lines_.end(), key,
                                       [](const Line& known, const BatchKey& wanted) { return known.image < wanted; });
    if (line == lines_.end() || line->image != key) return std::nullopt;
    return ManifestEntry{name, line->folder, line->read ? sha256_hex(line->sha256) : std::string(), line->settings,
                         line->result, line->complete, line->files};
  }

 private:
  struct Line {
    BatchKey image;
    std::string folder;
    Sha256Digest sha256;
    bool read;  // the line has the image's checksum
    std::optional<BatchSettings> settings;
    ImageResult result;
    bool complete;
    std::uint32_t files;
    std::uint32_t order;  // of the line in the file
  };
  std::deque<Line> lines_;  // grows without a copy of all it holds
  BatchKeySet folders_;
};

// The images one at a time, in the order of their paths, each with its folder and the last line
// an earlier run wrote of it: taken by the jobs as each comes free.
class ImageQueue {
 public:
  ImageQueue(const BatchRequest& request, const std::optional<FileIdentity>& passed_over, ResumeIndex& index)
      : walk_(request.images, passed_over), names_(std::move(index.folders())), index_(index) {}

  struct Next {
    BatchImage image;
    std::optional<ManifestEntry> earlier;
  };

  std::optional<Next> next() {
    const std::lock_guard<std::mutex> held(mutex_);
    std::optional<BatchImage> image = walk_.next();
    if (!image) return std::nullopt;
    std::optional<ManifestEntry> earlier = index_.entry_of(manifest_image_name(image->path));
    image->folder = names_.folder_for(*image, earlier ? &earlier->folder : nullptr);
    return Next{std::move(*image), std::move(earlier)};
  }

 private:
  std::mutex mutex_;
  ImageWalk walk_;
  FolderNames names_;
  const ResumeIndex& index_;
};

// How many images the walk will give, for the progress line and the summary: a walk of its own
// before the batch, which holds no more than the batch's walk does.
std::size_t count_images(const BatchRequest& request, const std::optional<FileIdentity>& passed_over) {
  ImageWalk walk(request.images, passed_over);
  std::size_t count = 0;
  while (walk.next()) ++count;
  return count;
}

struct BatchContext {
  const BatchRequest& request;
  BatchSettings settings;
  const std::atomic<bool>* stop;
};

// An image up to this size is read once into memory of the job's own and opened from there: its
// checksum is of the bytes converted, and the host maps no memory for it. A larger one (a flux
// capture) is read in pieces, for its checksum and then by its reader.
constexpr std::uint64_t most_held_image = std::uint64_t{16} << 20;
// The room a job keeps for the next image: a sector image of any diskette; the room of a flux
// image, many times that, goes back as the image closes.
constexpr std::size_t kept_image_room = std::size_t{2} << 20;

// What a job keeps from one image to the next, so that no image costs it fresh memory: the
// image's bytes, given back as the image closes, and room for a data set's file, summed by the
// job itself once it is made. A job holds one image and one file at a time, whatever the number
// of images.
struct JobRoom {
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> file;
};

bool one_of(const std::string& path, const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) { return same_host_file(path, file); });
}

BatchFailure image_failure(const tarvexin::ImageError& error) {
  BatchFailure failure;
  failure.image_error = error;
  return failure;
}

BatchFailure refusal_failure(const DigestRefusal& refusal) {
  tarvexin::ImageError error;
  error.kind = refusal.error == not_a_regular_file ? tarvexin::ImageError::Kind::not_a_file
                                                   : tarvexin::ImageError::Kind::cannot_read;
  error.host_error = refusal.error;
  error.refused_path = refusal.path;
  return image_failure(error);
}

BatchFailure write_failure(const std::string& path, int host_error) {
  BatchFailure failure;
  failure.kind = BatchFailure::Kind::write;
  failure.path = path;
  failure.host_error = host_error;
  return failure;
}

BatchFailure error_failure(BatchFailure::Kind kind, const tarvexin::Error& error, const std::string& data_set = {}) {
  BatchFailure failure;
  failure.kind = kind;
  failure.error = error;
  failure.data_set = data_set;
  return failure;
}

// A data set's file under its temporary name, to be put in its place.
struct PendingDataSet {
  std::size_t index;  // of the data set in the outcome
  PendingFile file;
};

// What a worker made of an image: its outcome but for what its companion does (the files put in
// their places, the checksum of an image too large to be held).
struct ImageWork {
  enum class Kind { done, passed_over, stopped };
  Kind kind = Kind::done;
  ImageOutcome outcome;
  std::optional<ManifestEntry> earlier{};  // passed_over: the line that says it is done
  std::vector<PendingDataSet> pending{};
  // The image's checksum is still to be made, of its files read again.
  bool image_sum_due = false;
  std::vector<std::string> image_files{};
};

// The checksums made and the files put in their places (synced first); a file that could not be
// is the failure of its data set. The image fails with its own failure, or else with that of its
// first data set that failed.
void settle(ImageWork& work) {
  ImageOutcome& outcome = work.outcome;
  if (work.image_sum_due) {
    const Result<FilesDigest, DigestRefusal> digest = digest_files(work.image_files);
    if (digest) {
      outcome.size = digest->size;
      outcome.sha256 = digest->sha256;
    } else if (!outcome.failure) {
      outcome.failure = refusal_failure(digest.error());
    }
  }
  for (PendingDataSet& pending : work.pending) {
    DataSetOutcome& data_set = outcome.data_sets[pending.index];
    if (const int error = complete_whole_file(pending.file)) {
      data_set.file.reset();
      data_set.failure = write_failure(pending.file.path, error);
    }
  }
  work.pending.clear();
  bool damaged = outcome.listing && !outcome.listing->damaged_labels.empty();
  for (const DataSetOutcome& data_set : outcome.data_sets) {
    if (!outcome.failure && data_set.failure) outcome.failure = data_set.failure;
    damaged = damaged || (data_set.file && !data_set.file->conversion.damaged.empty());
  }
  outcome.result = outcome.failure ? ImageResult::failed : damaged ? ImageResult::damaged : ImageResult::converted;
}

void abandon(ImageWork& work) {
  for (PendingDataSet& pending : work.pending) abandon_whole_file(pending.file);
  work.pending.clear();
}

// The label's creation date as the file's, at 00:00:02 as the DOS program dates its files (two-
// digit years 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079); nothing when it names no day.
std::optional<CalendarTime> file_date(std::int32_t date) {
  if (date <= 0 || date > 999999) return std::nullopt;
  const int two_digit_year = date / 10000, month = date / 100 % 100, day = date % 100;
  const int year = two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year;
  if (!is_day_of_calendar(year, month, day)) return std::nullopt;
  return CalendarTime{year, month, day, 0, 0, 2};
}

// The file name of each data set of the listing: its name's, and from the second of one name on
// (names compared without regard to case) NAME.2, NAME.3, ... in the order of the label area.
std::vector<std::optional<std::string>> file_names(const tarvexin::Listing& listing) {
  std::vector<std::optional<std::string>> names;
  std::vector<std::string> written;
  for (const tarvexin::ListedDataSet& data_set : listing.data_sets) {
    std::optional<std::string> name;
    if (data_set.verdict == tarvexin::Verdict::convert) name = host_file_name(data_set.name.c_str());
    if (name) {
      const auto same = [&](const std::string& other) { return equal_ignoring_case(other, *name); };
      const long earlier = std::count_if(written.begin(), written.end(), same);
      written.push_back(*name);
      if (earlier > 0) *name += "." + std::to_string(earlier + 1);
    }
    names.push_back(std::move(name));
  }
  return names;
}

// The data set converted into its file, made in the job's room and summed there, under its
// temporary name (pending) until it is put in its place; false when the stop flag ended it.
bool convert_into_file(const tarvexin::Image& image, const BatchImage& source, const BatchContext& context,
                       const std::string& path, DataSetOutcome& outcome, std::optional<PendingDataSet>& pending,
                       std::vector<std::uint8_t>& bytes) {
  const tarvexin::ListedDataSet& data_set = outcome.listed;
  bytes.clear();
  // Room for what the records make, as text lines a little more.
  bytes.reserve(static_cast<std::size_t>(data_set.records * (data_set.record_length + 2)));
  const tarvexin::Sink gather = [&bytes](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  };
  // The listing found the code AUTO would find for Shift_JIS lines: it is not found again.
  tarvexin::ConversionSettings settings = context.request.settings;
  const bool found_before = settings.kanji_code == tarvexin::KanjiCode::AUTO && !settings.utf8_text && data_set.code;
  if (found_before) settings.kanji_code = data_set.code->guess;
  auto converted = tarvexin::convert_data_set(image, data_set, settings, gather, context.stop);
  if (converted && found_before) converted->found = data_set.code;
  if (!converted) {
    if (converted.error().kind == tarvexin::Error::Kind::stopped) return false;
    outcome.failure = error_failure(BatchFailure::Kind::data_set, converted.error(), data_set.name);
    return true;
  }
  // No file of a data set may be one the image was read from.
  if (one_of(path, source.files)) {
    outcome.failure = write_failure(path, EBUSY);
    return true;
  }
  Result<PendingFile, int> file =
      begin_whole_file(path, one_piece(bytes), host_file_writing_calls, file_date(data_set.creation_date));
  if (!file) {
    outcome.failure = write_failure(path, file.error());
    return true;
  }
  outcome.file = WrittenFile{path, bytes.size(), sha256_of(bytes, fast_sha256()), *converted};
  pending = PendingDataSet{0, std::move(*file)};
  return true;
}

// Every data set to convert of the image into the image's folder.
ImageWork convert_image(const tarvexin::Image& image, const BatchImage& source, const BatchContext& context,
                        ImageOutcome& outcome, std::vector<std::uint8_t>& file_room) {
  auto listing = tarvexin::list(image, "????????", context.stop, context.request.settings.salvage);
  if (!listing) {
    if (listing.error().kind == tarvexin::Error::Kind::stopped) return {ImageWork::Kind::stopped, {}, std::nullopt};
    outcome.failure = error_failure(BatchFailure::Kind::labels, listing.error());
    return {ImageWork::Kind::done, std::move(outcome), std::nullopt};
  }
  const std::string folder = joined(context.request.directory, outcome.folder);
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    outcome.failure = write_failure(folder, errno);
    return {ImageWork::Kind::done, std::move(outcome), std::nullopt};
  }
  ImageWork work{ImageWork::Kind::done, {}, std::nullopt};
  const std::vector<std::optional<std::string>> names = file_names(*listing);
  for (std::size_t i = 0; i < listing->data_sets.size(); ++i) {
    DataSetOutcome data_set{listing->data_sets[i], std::nullopt, std::nullopt};
    if (data_set.listed.verdict == tarvexin::Verdict::convert) {
      std::optional<PendingDataSet> pending;
      if (!names[i]) {
        data_set.failure = error_failure(BatchFailure::Kind::no_file_name, {}, data_set.listed.name);
      } else if (!convert_into_file(image, source, context, joined(folder, *names[i]), data_set, pending, file_room)) {
        abandon(work);
        return {ImageWork::Kind::stopped, {}, std::nullopt};
      }
      if (pending) {
        pending->index = i;
        work.pending.push_back(std::move(*pending));
      }
    }
    outcome.data_sets.push_back(std::move(data_set));
  }
  outcome.listing = std::move(*listing);
  work.outcome = std::move(outcome);
  return work;
}

ImageWork work_on(const BatchImage& image, const ManifestEntry* earlier, const BatchContext& context, JobRoom& room) {
  ImageOutcome outcome;
  outcome.path = image.path;
  outcome.folder = image.folder;
  outcome.settings = context.settings;
  if (image.walk_error != 0) {
    outcome.failure = refusal_failure({image.walk_error, image.path});
    return {ImageWork::Kind::done, std::move(outcome), std::nullopt};
  }
  // A KryoFlux set is opened by its path alone. The bytes held are summed at once and then handed
  // over to the image.
  std::vector<std::uint8_t>& bytes = room.image;
  const Result<bool, DigestRefusal> held = read_files(image.files, bytes, image.files.size() == 1 ? most_held_image : 0);
  if (!held) {
    outcome.failure = refusal_failure(held.error());
    return {ImageWork::Kind::done, std::move(outcome), std::nullopt};
  }
  const std::optional<FilesDigest> held_digest =
      *held ? std::optional<FilesDigest>(FilesDigest{bytes.size(), sha256_of(bytes, fast_sha256())}) : std::nullopt;
  // Whether it is done already its checksum tells; otherwise the companion sums the files of one
  // too large to be held.
  const bool maybe_done = !context.request.force && earlier != nullptr && earlier->complete &&
                          earlier->settings == context.settings;
  if (maybe_done) {
    const Result<FilesDigest, DigestRefusal> digest = held_digest ? *held_digest : digest_files(image.files);
    if (!digest) {
      outcome.failure = refusal_failure(digest.error());
      return {ImageWork::Kind::done, std::move(outcome), std::nullopt};
    }
    if (earlier->sha256 == sha256_hex(digest->sha256)) return {ImageWork::Kind::passed_over, {}, *earlier};
    outcome.size = digest->size;
    outcome.sha256 = digest->sha256;
  }
  if (stop_asked(context.stop)) return {ImageWork::Kind::stopped, {}, std::nullopt};
  auto opened = *held ? tarvexin::open_image(std::move(bytes), image.path, {.stop = context.stop})
                      : tarvexin::open_image(image.path, {.stop = context.stop});
  ImageWork work{ImageWork::Kind::done, {}, std::nullopt};
  if (!opened && opened.error().kind == tarvexin::ImageError::Kind::stopped) return {ImageWork::Kind::stopped, {}, std::nullopt};
  if (!opened) {
    outcome.failure = image_failure(opened.error());
    work.outcome = std::move(outcome);
  } else {
    outcome.format = opened->format();
    outcome.layout = opened->layout();
    work = convert_image(*opened, image, context, outcome, room.file);
    room.image = std::move(*opened).close();
    if (room.image.capacity() > kept_image_room) room.image = {};
  }
  if (work.kind == ImageWork::Kind::done && !maybe_done) {
    if (held_digest) {
      work.outcome.size = held_digest->size;
      work.outcome.sha256 = held_digest->sha256;
    } else {
      work.image_sum_due = true;
      work.image_files = image.files;
    }
  }
  return work;
}

// ---- what the run shows and records, one image at a time ----

std::string megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", bytes / 1e6);
  return text;
}

std::string clock_time(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// What the run shows of the images as they are done, and the counts of its summary.
class BatchRecord {
 public:
  BatchRecord(Console& console, ManifestWriter& manifest, std::string manifest_path, std::size_t images, bool shown,
              const std::atomic<bool>* stop)
      : console_(console),
        manifest_(manifest),
        manifest_path_(std::move(manifest_path)),
        images_(images),
        progress_(console, shown),
        stop_(stop),
        started_(std::chrono::steady_clock::now()) {}

  // The line of an image done goes into the manifest (the files it names are in place), then its
  // failure on the screen.
  void record(const ImageWork& work) {
    if (work.kind == ImageWork::Kind::stopped) return;
    const int error = work.kind == ImageWork::Kind::done ? manifest_.commit(manifest_line(work.outcome)) : 0;
    const std::lock_guard<std::mutex> held(mutex_);
    if (error != 0) return manifest_failed(error);
    if (work.kind == ImageWork::Kind::passed_over) {
      ++passed_over_;
      count(work.earlier->result, work.earlier->files);
    } else {
      std::size_t files = 0;
      for (const DataSetOutcome& data_set : work.outcome.data_sets) files += data_set.file ? 1 : 0;
      count(work.outcome.result, files);
      bytes_ += work.outcome.size.value_or(0);
      if (work.outcome.failure) show_failure(work.outcome);
    }
    ++done_;
    show_progress();
  }

  // The manifest could not take a line: no more images are taken up.
  bool ended() {
    const std::lock_guard<std::mutex> held(mutex_);
    return manifest_failed_;
  }

  // Wipes the progress line and shows the summary; returns the exit code.
  int finish(bool quiet) {
    progress_.finish();
    if (manifest_failed_) return 1;
    if (!quiet)
      console_.message(english("%lu of %lu images: %lu converted, %lu damaged, %lu failed (%lu done before); %lu data "
                               "sets written\n"),
                       {done_, images_, converted_, damaged_, failed_, passed_over_, files_});
    if (failed_ > 0) return 1;
    return damaged_ > 0 ? 2 : 0;
  }

 private:
  void count(ImageResult result, std::size_t files) {
    ++(result == ImageResult::converted ? converted_ : result == ImageResult::damaged ? damaged_ : failed_);
    files_ += files;
  }

  void manifest_failed(int error) {
    if (manifest_failed_) return;
    manifest_failed_ = true;
    progress_.finish();
    console_.message(english("--batch: cannot write %s (%s)\n"), {HostText{manifest_path_}, Utf8Text{std::strerror(error)}});
  }

  // What failed, each message naming the image.
  void show_failure(const ImageOutcome& outcome) {
    progress_.finish();
    const BatchFailure& failure = *outcome.failure;
    const HostText image{outcome.path};
    switch (failure.kind) {
      case BatchFailure::Kind::image: return linux_report_image_error(console_, outcome.path, failure.image_error);
      case BatchFailure::Kind::labels:
        console_.message(english("the image %s is no exchange diskette that can be read:\n"), {image});
        return linux_report_error(console_, failure.error, {}, {});
      case BatchFailure::Kind::data_set:
        console_.message(english("a data set of the image %s was not converted:\n"), {image});
        return linux_report_error(console_, failure.error, {}, failure.data_set);
      case BatchFailure::Kind::no_file_name:
        return console_.message(english("the data set %s of the image %s has no name a file can take\n"),
                                {ShiftJisText{screen_text(failure.data_set)}, image});
      case BatchFailure::Kind::write:
        return console_.message(english("the image %s: cannot write %s (%s)\n"),
                                {image, HostText{failure.path}, Utf8Text{std::strerror(failure.host_error)}});
    }
  }

  void show_progress() {
    if (stop_asked(stop_)) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const std::string rate = megabytes(seconds > 0 ? static_cast<double>(bytes_) / seconds : 0);
    if (done_ < images_)
      progress_.show(english("%lu of %lu images, %s MB/s, %s left"),
                     {done_, images_, PlainText{rate},
                      PlainText{clock_time(seconds / static_cast<double>(done_) * static_cast<double>(images_ - done_))}});
    else
      progress_.show(english("%lu of %lu images, %s MB/s"), {done_, images_, PlainText{rate}});
  }

  Console& console_;
  ManifestWriter& manifest_;
  std::string manifest_path_;
  unsigned long images_;
  ProgressLine progress_;
  const std::atomic<bool>* stop_;
  std::chrono::steady_clock::time_point started_;
  std::mutex mutex_;
  unsigned long done_ = 0, passed_over_ = 0, converted_ = 0, damaged_ = 0, failed_ = 0, files_ = 0;
  std::uint64_t bytes_ = 0;
  bool manifest_failed_ = false;
};

// The output directory, made with the folders above it where they are missing.
bool settle_directory(Console& console, const std::string& directory) {
  const Result<DirectoryEntry, int> entry = path_entry(directory);
  if (entry && entry->kind != EntryKind::directory) {
    console.message(english("--batch: %s is not a folder\n"), {HostText{directory}});
    return false;
  }
  std::error_code error;
  if (!entry) std::filesystem::create_directories(directory, error);
  if (error) {
    console.message(english("--batch: cannot make the folder %s (%s)\n"),
                    {HostText{directory}, Utf8Text{std::strerror(error.value())}});
    return false;
  }
  return true;
}

}  // namespace

Result<BatchRequest, LineFault> batch_request(const FrontEndRequest& line) {
  BatchRequest request;
  request.directory = line.batch_directory;
  request.jobs = line.jobs.value_or(0);
  request.force = line.force;
  request.sort_manifest = line.sort_manifest;
  request.quiet = line.quiet;
  request.settings.utf8_text = line.utf8_text;
  request.settings.salvage = line.salvage;
  std::optional<tarvexin::KanjiCode> code = line.code;
  bool code_option = false;
  for (std::size_t place = 1; place + 1 < line.dos_arguments.size(); ++place) {
    const std::string_view argument = line.dos_arguments[place];
    if (argument.size() < 4 || !equal_ignoring_case(argument.substr(0, 4), "/KC=")) {
      request.images.emplace_back(argument);
      continue;
    }
    if (code_option) return failure(LineFault{english("%s is given twice\n"), "/KC=", {}});
    code = tarvexin::kanji_code_named(argument.substr(4));
    if (!code) return failure(LineFault{english("the option %s is wrong\n"), std::string(argument), {}});
    code_option = true;
  }
  if (!code)
    if (const char* kc = std::getenv("KC")) code = tarvexin::kanji_code_named(kc);
  request.settings.kanji_code = code.value_or(tarvexin::KanjiCode::AUTO);
  if (request.images.empty())
    return failure(LineFault{english("--batch needs images or folders of images to convert\n"), {}, {}});
  return request;
}

int run_batch(Console& console, const BatchRequest& request, const std::atomic<bool>* stop) {
  if (!settle_directory(console, request.directory)) return 1;
  const std::string manifest_path = joined(request.directory, manifest_name);
  ResumeIndex index;
  Result<LineFile, int> manifest = open_line_file(manifest_path, [&index](std::string_view line) { index.line(line); });
  if (!manifest) {
    if (manifest.error() == EWOULDBLOCK)
      console.message(english("--batch: %s is in use by another batch\n"), {HostText{manifest_path}});
    else
      console.message(english("--batch: cannot open %s (%s)\n"),
                      {HostText{manifest_path}, Utf8Text{std::strerror(manifest.error())}});
    return 1;
  }
  index.settle();
  index.folders().insert(name_key(manifest_name));

  const Result<DirectoryEntry, int> directory = path_entry(request.directory);
  const std::optional<FileIdentity> passed_over =
      directory ? std::optional<FileIdentity>(directory->identity) : std::nullopt;
  const std::size_t count = count_images(request, passed_over);
  ImageQueue images(request, passed_over, index);

  const BatchSettings settings{request.settings.kanji_code, request.settings.utf8_text, request.settings.salvage};
  const BatchContext context{request, settings, stop};
  const bool progress = progress_wanted(console, request.quiet);
  ManifestWriter writer(*manifest);
  BatchRecord record(console, writer, manifest_path, count, progress, stop);
  const int jobs = request.jobs > 0 ? request.jobs : processors_available();
  hand_large_blocks_back();
  std::vector<JobRoom> rooms(static_cast<std::size_t>(jobs));
  // While a job converts an image, its companion syncs the files of the one before and records it.
  // The jobs take the images as they come free, in the order of the paths: which image a job
  // takes may differ from one run to the next, the folders and lines do not.
  run_in_two_halves(count, jobs, [&](std::size_t, int job) -> SecondHalf {
    if (stop_asked(stop) || record.ended()) return {};
    const std::optional<ImageQueue::Next> next = images.next();
    if (!next) return {};
    auto work = std::make_shared<ImageWork>(
        work_on(next->image, next->earlier ? &*next->earlier : nullptr, context, rooms[static_cast<std::size_t>(job)]));
    if (work->kind == ImageWork::Kind::stopped) return {};
    return [work, &record] {
      if (record.ended()) return abandon(*work);
      settle(*work);
      record.record(*work);
    };
  });
  int exit_code = record.finish(request.quiet);
  if (stop_asked(stop)) {
    console.message(english("interrupted\n"));
    exit_code = 1;
  } else if (request.sort_manifest) {
    const auto image_of_line = [](std::string_view line) -> std::optional<std::string> {
      std::optional<ManifestEntry> entry = read_manifest_entry(line);
      if (!entry) return std::nullopt;
      return std::move(entry->image);
    };
    if (const int error = rewrite_sorted(*manifest, manifest_path, image_of_line)) {
      console.message(english("--sort-manifest: cannot write %s (%s)\n"), {HostText{manifest_path}, Utf8Text{std::strerror(error)}});
      exit_code = 1;
    }
  }
  close_line_file(*manifest);
  return exit_code;
}
