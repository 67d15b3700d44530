/*
 * Turns what became of one image into a single JSON line and turns such a line back into an entry.
 * Writing starts in manifest_line, which joins fragments from small helpers: some return a whole
 * object for a file, a failure or the settings, others return members that begin with a comma and
 * go behind a member already written. Reading parses the line into a tree of nodes, takes the
 * members by name and refuses the line when one it cannot do without is absent. Both directions
 * share the table of result names, and nothing is kept between calls.
 */
#include "driver/manifest.h"

#include <algorithm>
#include <cstring>

#include "driver/extensions.h"
#include "driver/json_reading.h"
#include "driver/json_text.h"
#include "driver/listing.h"

namespace {

using Kind = BatchFailure::Kind;

// By the value of the kind.
constexpr const char* image_error_names[] = {"cannot_read", "not_a_file", "unknown_format", "unsupported", "broken",
                                             "stopped"};
constexpr const char* error_names[] = {
    "disk_error",          "volume_sector_size", "volume_type", "volume_extension_count", "too_many_extensions",
    "extensions_not_256",  "no_memory_for_labels", "out_of_memory", "write_failed", "stopped", "no_such_data_set",
    "label_refused",
};
// The name tables are indexed by the enumerator's value, so the last value of each enum is pinned
// here: 5 for six names, 11 for twelve. An enumerator inserted before the last stops the build
// instead of shifting the names.
static_assert(static_cast<int>(tarvexin::ImageError::Kind::stopped) == 5 &&
              static_cast<int>(tarvexin::Error::Kind::label_refused) == 11);

const char* image_error_name(tarvexin::ImageError::Kind kind) { return image_error_names[static_cast<int>(kind)]; }
const char* error_name(tarvexin::Error::Kind kind) { return error_names[static_cast<int>(kind)]; }

// In the order of ImageResult, used both ways: manifest_line indexes it by the enumerator, and
// read_manifest_entry turns the position of a name back into the enumerator. A change of order
// would also change the meaning of lines already written.
constexpr const char* result_names[] = {"converted", "damaged", "failed"};

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string host_error_json(int error) { return host_string(std::strerror(error)); }

// ", \"error\": ..." and what names the error's place.
std::string error_members(const tarvexin::Error& error) {
  std::string json = ", \"error\": " + quoted(error_name(error.kind));
  if (error.kind == tarvexin::Error::Kind::disk_error)
    json += ", \"sector\": " + quoted(cchrr(error.place.number)) + ", \"status\": " + std::to_string(error.status);
  if (error.kind == tarvexin::Error::Kind::volume_type)
    json += ", \"positions\": " +
            jis8_string(std::string_view(error.volume_type_positions.data(), error.volume_type_positions.size()));
  return json;
}

// The result goes behind the "kind" member that failure_json has opened, so each member brings its
// own leading comma. Kinds with nothing to add give the empty string, which leaves an object with
// its kind alone.
std::string image_error_members(const tarvexin::ImageError& error) {
  using ImageKind = tarvexin::ImageError::Kind;
  switch (error.kind) {
    case ImageKind::cannot_read:
      return ", \"path\": " + host_string(error.refused_path) + ", \"error\": " + host_error_json(error.host_error);
    case ImageKind::not_a_file: return ", \"path\": " + host_string(error.refused_path);
    case ImageKind::unsupported: return ", \"fault\": " + host_string(error.fault.utf8);
    case ImageKind::broken:
      return ", \"offset\": " + std::to_string(error.offset) +
             ", \"offset_in_unpacked_image\": " + boolean(error.offset_in_unpacked_image) +
             ", \"fault_file\": " + (error.fault_file.empty() ? "null" : host_string(error.fault_file)) +
             ", \"fault\": " + host_string(error.fault.utf8);
    case ImageKind::unknown_format:
    case ImageKind::stopped: break;
  }
  return {};
}

std::string failure_json(const BatchFailure& failure) {
  switch (failure.kind) {
    case Kind::image:
      return "{\"kind\": " + quoted(image_error_name(failure.image_error.kind)) + image_error_members(failure.image_error) + "}";
    case Kind::labels: return "{\"kind\": \"labels\"" + error_members(failure.error) + "}";
    case Kind::data_set:
      return "{\"kind\": \"data_set\", \"data_set\": " + jis8_string(failure.data_set) + error_members(failure.error) + "}";
    case Kind::no_file_name: return "{\"kind\": \"no_file_name\", \"data_set\": " + jis8_string(failure.data_set) + "}";
    case Kind::write:
      return "{\"kind\": \"write_failed\", \"path\": " + host_string(failure.path) +
             ", \"error\": " + host_error_json(failure.host_error) + "}";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "null";
}

std::string file_json(const WrittenFile& file) {
  return "{\"path\": " + host_string(file.path) + ", \"size\": " + std::to_string(file.size) +
         ", \"sha256\": " + quoted(sha256_hex(file.sha256)) + ", \"records\": " + std::to_string(file.conversion.records) +
         ", \"code\": " + quoted(tarvexin::kanji_code_name(file.conversion.code)) +
         ", \"damaged_records\": " + damaged_records_json(file.conversion.damaged) + "}";
}

std::string settings_json(const BatchSettings& settings) {
  return "{\"code\": " + quoted(tarvexin::kanji_code_name(settings.code)) + ", \"utf8\": " + boolean(settings.utf8) +
         ", \"salvage\": " + boolean(settings.salvage) + "}";
}

// The json argument is built before the call even when present is false. Callers therefore must
// pass an expression that is valid for an absent value as well, which is why manifest_line uses
// value_or and a test of the listing rather than a bare dereference.
std::string or_null(bool present, const std::string& json) { return present ? json : "null"; }

// All or nothing: a missing member, one of another type or an unknown code name gives no settings
// at all, so half-read settings are not filled up with defaults.
std::optional<BatchSettings> settings_of(const JsonNode* node) {
  if (node == nullptr || node->kind != JsonNode::Kind::object) return std::nullopt;
  const std::optional<std::string_view> code = node->string_member("code");
  const std::optional<bool> utf8 = node->boolean_member("utf8"), salvage = node->boolean_member("salvage");
  if (!code || !utf8 || !salvage) return std::nullopt;
  const std::optional<tarvexin::KanjiCode> kanji_code = code_named(*code);
  if (!kanji_code) return std::nullopt;
  return BatchSettings{*kanji_code, *utf8, *salvage};
}

}  // namespace

bool failure_is_final(const BatchFailure& failure) {
  using ErrorKind = tarvexin::Error::Kind;
  switch (failure.kind) {
    case Kind::image:
      // Only these two kinds come from the host's refusal; a wrong or broken format lies in the
      // bytes and would come out the same again.
      return failure.image_error.kind != tarvexin::ImageError::Kind::cannot_read &&
             failure.image_error.kind != tarvexin::ImageError::Kind::not_a_file;
    case Kind::labels:
    case Kind::data_set:
      return failure.error.kind != ErrorKind::no_memory_for_labels && failure.error.kind != ErrorKind::out_of_memory &&
             failure.error.kind != ErrorKind::write_failed;
    case Kind::no_file_name: return true;
    case Kind::write: break;
  }
  return false;
}

std::string manifest_line(const ImageOutcome& outcome) {
  // An image without a failure is complete too, damaged ones included; only a failure worth
  // another try leaves this false.
  const bool complete = !outcome.failure || failure_is_final(*outcome.failure);
  std::string json = "{\"image\": " + host_string(outcome.path) + ", \"folder\": " + host_string(outcome.folder) +
                     ", \"size\": " + or_null(outcome.size.has_value(), std::to_string(outcome.size.value_or(0))) +
                     ", \"sha256\": " + or_null(outcome.sha256.has_value(), quoted(sha256_hex(outcome.sha256.value_or(Sha256Digest{})))) +
                     ", \"settings\": " + settings_json(outcome.settings) +
                     ", \"result\": " + quoted(result_names[static_cast<int>(outcome.result)]) +
                     ", \"complete\": " + boolean(complete) +
                     ", \"failure\": " + (outcome.failure ? failure_json(*outcome.failure) : "null") +
                     ", \"format\": " + or_null(!outcome.format.empty(), quoted(outcome.format)) +
                     ", \"layout\": " + or_null(!outcome.layout.empty(), quoted(outcome.layout)) +
                     ", \"volume\": " + or_null(outcome.listing.has_value(), outcome.listing ? volume_identifier_json(*outcome.listing) : "") +
                     ", \"damaged_labels\": " + (outcome.listing ? damaged_labels_json(outcome.listing->damaged_labels) : "[]") +
                     ", \"data_sets\": [";
  for (std::size_t i = 0; i < outcome.data_sets.size(); ++i) {
    const DataSetOutcome& data_set = outcome.data_sets[i];
    // Handed to listing_data_set_json as further members of the data set's object, hence the comma
    // at the front. Both members are written even when empty, as null.
    const std::string more = ", \"file\": " + (data_set.file ? file_json(*data_set.file) : "null") +
                             ", \"failure\": " + (data_set.failure ? failure_json(*data_set.failure) : "null");
    json += (i > 0 ? ", " : "") + listing_data_set_json(data_set.listed, more);
  }
  return json + "]}";
}

std::optional<ManifestEntry> read_manifest_entry(std::string_view line) {
  const std::optional<JsonNode> node = parse_json_node(line);
  if (!node || node->kind != JsonNode::Kind::object) return std::nullopt;
  const std::optional<std::string_view> image = node->string_member("image"), folder = node->string_member("folder");
  const std::optional<std::string_view> result = node->string_member("result");
  const std::optional<bool> complete = node->boolean_member("complete");
  // These four are required. The checksum and the settings may be absent, as for an image that
  // could not be read, and leave their fields empty without costing the line.
  if (!image || !folder || !result || !complete) return std::nullopt;
  ManifestEntry entry;
  entry.image = *image;
  entry.folder = *folder;
  entry.sha256 = node->string_member("sha256").value_or("");
  entry.settings = settings_of(node->member("settings"));
  // The comparison is with a string_view, so it goes by the characters and not by the pointers in
  // the table. "damaged" is found at position 1, which is ImageResult::damaged.
  const auto named = std::find(std::begin(result_names), std::end(result_names), *result);
  if (named == std::end(result_names)) return std::nullopt;
  entry.result = static_cast<ImageResult>(named - std::begin(result_names));
  entry.complete = *complete;
  // Only a data set whose "file" is an object counts; manifest_line writes null there for one that
  // gave no file. A line without the array keeps a count of 0.
  if (const JsonNode* data_sets = node->member("data_sets"); data_sets && data_sets->kind == JsonNode::Kind::array)
    for (const JsonNode& data_set : data_sets->elements)
      if (const JsonNode* file = data_set.member("file"); file && file->kind == JsonNode::Kind::object) ++entry.files;
  return entry;
}

std::optional<Sha256Digest> manifest_digest(std::string_view hex) {
  if (hex.size() != 2 * Sha256Digest{}.size()) return std::nullopt;
  Sha256Digest digest{};
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (value < 0) return std::nullopt;
    // Two digits fill one byte, the high one first: for "3f" the byte becomes 0x03, then 0x03 << 4
    // | 0x0f, which is 0x3f. This relies on the digest starting as zeros.
    digest[i / 2] = static_cast<std::uint8_t>(digest[i / 2] << 4 | value);
  }
  return digest;
}

std::string manifest_image_name(std::string_view path) { return host_text_utf8(path); }
