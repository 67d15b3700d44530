// A batch's manifest as a later run reads it back: the input is a manifest file, read as the
// line file reads it (every whole line, a cut last line taken off the file) and each line as a
// manifest entry. Each entry read is written again as a line of its own and must read back as it
// was, the image's name as a manifest names it (which is the same when named again).
#include <cstdint>
#include <string>
#include <vector>

#include "driver/json_reading.h"
#include "driver/manifest.h"
#include "platform/line_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temporary_directory.h"

namespace {

void check_entry(const ManifestEntry& entry) {
  if (const std::optional<Sha256Digest> digest = manifest_digest(entry.sha256))
    require(sha256_hex(*digest) == entry.sha256, "a checksum read is the one written");
  const std::string name = manifest_image_name(entry.image);
  require(manifest_image_name(name) == name, "an image's name as the manifest names it stays so");
  ImageOutcome outcome;
  outcome.path = entry.image;
  outcome.folder = entry.folder;
  if (entry.settings) outcome.settings = *entry.settings;
  outcome.result = entry.result;
  if (!entry.complete) {
    outcome.failure = BatchFailure{};
    outcome.failure->kind = BatchFailure::Kind::write;
    outcome.failure->path = entry.folder;
  }
  const std::string line = manifest_line(outcome);
  require(line.find('\n') == std::string::npos, "a line is one line");
  const std::optional<ManifestEntry> again = read_manifest_entry(line);
  require(again.has_value(), "a line made of an entry reads back");
  require(again->image == name, "the image reads back as the manifest names it");
  require(again->folder == manifest_image_name(entry.folder), "the folder reads back");
  require(again->result == entry.result && again->complete == entry.complete, "the result reads back");
  require(again->settings == (entry.settings ? entry.settings : std::optional<BatchSettings>(BatchSettings{})),
          "the settings read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TemporaryDirectory folder;
  const std::string path = folder / "manifest.jsonl";
  const std::string text(reinterpret_cast<const char*>(data), size);
  write_file(path, text);
  std::vector<std::string> lines;
  Result<LineFile, int> file = open_line_file(path, [&](std::string_view line) { lines.emplace_back(line); });
  require(file.ok(), "the manifest opens");
  close_line_file(*file);
  const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  require(joined == text.substr(0, whole), "every whole line is read, in order");
  require(read_file(path) == joined, "the line cut short is taken off the file");
  for (const std::string& line : lines)
    if (const std::optional<ManifestEntry> entry = read_manifest_entry(line)) check_entry(*entry);
  return 0;
}
