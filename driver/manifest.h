#pragma once
// The manifest of a batch, OUTDIR/manifest.jsonl: one JSON line for each image as it is done,
// saying what it was (path, size, SHA-256, format, volume), how it was converted, what of it was
// written where (each data set's listing entry, and for a data set written its file's path,
// size, SHA-256, records and code), or why it failed. A later run reads the lines back to pass
// over what is done.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "tarvexin/tarvexin.h"

// What of a run's settings changes what an image gives.
struct BatchSettings {
  tarvexin::KanjiCode code = tarvexin::KanjiCode::AUTO;
  bool utf8 = false;
  bool salvage = false;
  bool operator==(const BatchSettings&) const = default;
};

// Why an image, or a data set of one, was not converted.
struct BatchFailure {
  enum class Kind {
    image,         // the image could not be read: image_error
    labels,        // its label cylinders could not be used (no exchange diskette): error
    data_set,      // a data set did not convert: error, data_set
    no_file_name,  // a data set whose name makes no file name: data_set
    write,         // a file or folder could not be written: path, host_error
  };
  Kind kind = Kind::image;
  tarvexin::ImageError image_error{};
  tarvexin::Error error{};
  std::string data_set{};  // JIS8, as the label holds it
  std::string path{};
  int host_error = 0;
};

// A run again with the same bytes and settings fails the same way, but not where the host refused
// (a file that could not be read or written, a shortage of memory): that is tried again.
bool failure_is_final(const BatchFailure& failure);

struct WrittenFile {
  std::string path;  // the output directory as given, the image's folder, the file's name
  std::uint64_t size = 0;
  Sha256Digest sha256{};
  tarvexin::ConvertedDataSet conversion;
};

struct DataSetOutcome {
  tarvexin::ListedDataSet listed;
  std::optional<WrittenFile> file;
  std::optional<BatchFailure> failure;
};

enum class ImageResult { converted, damaged, failed };

struct ImageOutcome {
  std::string path;
  std::string folder;
  std::optional<std::uint64_t> size;
  std::optional<Sha256Digest> sha256;
  BatchSettings settings;
  ImageResult result = ImageResult::converted;
  std::optional<BatchFailure> failure;  // failed: the image's, or that of its first data set that failed
  std::string format;                   // of an image read
  std::string layout;
  std::optional<tarvexin::Listing> listing;  // of an image whose labels were read
  std::vector<DataSetOutcome> data_sets;
};

// The outcome as one manifest line, without its line end.
std::string manifest_line(const ImageOutcome& outcome);

// What a later run needs of a line.
struct ManifestEntry {
  std::string image;  // as the line names it (a byte of the path that is no UTF-8 as U+FFFD)
  std::string folder;
  std::string sha256;  // hexadecimal; empty when the image was not read
  std::optional<BatchSettings> settings;
  ImageResult result = ImageResult::failed;
  bool complete = false;  // the result is final for those bytes and settings
  std::size_t files = 0;  // data sets written
};

// Nothing for a line that is not one of a manifest.
std::optional<ManifestEntry> read_manifest_entry(std::string_view line);

// The checksum of a line's 64 lower-case hexadecimal digits, as the manifest writes them; nothing
// for any other text (which no image's checksum matches).
std::optional<Sha256Digest> manifest_digest(std::string_view hex);

// The image's path as a manifest line names it.
std::string manifest_image_name(std::string_view path);
