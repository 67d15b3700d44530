// A manifest line read back as a later run reads it: the image, its folder, checksum, settings,
// result and the data sets written; which failures are final for the bytes and settings and
// which the host caused (tried again); and lines that are no manifest's.
#include "driver/manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "driver/json_reading.h"

namespace {

// The first field of the label sector is cylinder * 1000 + head * 100 + record. On cylinder 0,
// head 0 it equals the record itself, so record 1 gives {9, 0, 0, 9}.
tarvexin::ListedDataSet listed(const std::string& name, int record) {
  tarvexin::ListedDataSet data_set;
  data_set.name = name;
  data_set.label_sector = {8 + record, 0, 0, 8 + record};
  data_set.verdict = tarvexin::Verdict::convert;
  return data_set;
}

// Only the kind is set here; a caller whose kind carries more detail fills in image_error or error
// afterwards.
BatchFailure failure_of(BatchFailure::Kind kind) {
  BatchFailure failure;
  failure.kind = kind;
  return failure;
}

TEST(Manifest, ALineReadsBackAsTheImageItSaysIsDone) {
  ImageOutcome outcome;
  // The literal is split because a hex escape takes in every hex digit that follows, and the d of
  // "disk" is one.
  outcome.path = "box/\xff" "disk.imd";  // a byte of no UTF-8 character
  outcome.folder = "disk";
  outcome.size = 1234;
  // The bytes not given are zero, which is why the text expected below is abcd and then sixty
  // zeros.
  outcome.sha256 = Sha256Digest{0xab, 0xcd};
  outcome.settings = {tarvexin::KanjiCode::KEIS, true, false};
  outcome.result = ImageResult::failed;
  outcome.format = "IMD";
  outcome.listing = tarvexin::Listing{};
  DataSetOutcome written{listed("ﾃﾞｰﾀ", 0), WrittenFile{"out/disk/ﾃﾞｰﾀ", 10, {}, {3, tarvexin::KanjiCode::KEIS, {}, {}}}, {}};
  BatchFailure disk_error = failure_of(BatchFailure::Kind::data_set);
  // Sector 1003 is cylinder 1, head 0, record 3; the manifest writes it padded to five digits,
  // 01003.
  disk_error.error = {tarvexin::Error::Kind::disk_error, {1003, 1, 0, 3}, 0x10};
  disk_error.data_set = "BROKEN";
  DataSetOutcome failed{listed("BROKEN", 1), std::nullopt, disk_error};
  // One data set with a file and one without: the entry must count 1 file, not 2 data sets.
  outcome.data_sets = {written, failed};
  outcome.failure = disk_error;

  const std::string line = manifest_line(outcome);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const std::optional<ManifestEntry> entry = read_manifest_entry(line);
  ASSERT_TRUE(entry);
  // The byte 0xFF comes back as U+FFFD, so the entry's image differs from the raw path. A path has
  // to go through manifest_image_name before it is compared with an entry.
  EXPECT_EQ(entry->image, "box/\xEF\xBF\xBD" "disk.imd");
  EXPECT_EQ(entry->image, manifest_image_name(outcome.path));
  EXPECT_EQ(entry->folder, "disk");
  EXPECT_EQ(entry->sha256, "abcd" + std::string(60, '0'));
  EXPECT_EQ(entry->settings, outcome.settings);
  EXPECT_EQ(entry->result, ImageResult::failed);
  EXPECT_TRUE(entry->complete);  // a sector that does not read does not read the next time either
  EXPECT_EQ(entry->files, 1u);

  const std::optional<JsonNode> node = parse_json_node(line);
  ASSERT_TRUE(node);
  // The entry gives only a count of files, so the line is parsed as plain JSON to check each data
  // set. Their order is kept: element 1 is the failed one.
  const JsonNode& data_set = node->member("data_sets")->elements[1];
  EXPECT_EQ(data_set.string_member("name"), "BROKEN");
  EXPECT_EQ(data_set.member("file")->kind, JsonNode::Kind::null);
  EXPECT_EQ(data_set.member("failure")->string_member("error"), "disk_error");
  EXPECT_EQ(data_set.member("failure")->string_member("sector"), "01003");
  EXPECT_EQ(node->member("data_sets")->elements[0].member("file")->string_member("path"), "out/disk/ﾃﾞｰﾀ");
}

TEST(Manifest, WhatTheHostCausedIsTriedAgainWhatTheImageCausedIsFinal) {
  const auto image = [](tarvexin::ImageError::Kind kind) {
    BatchFailure failure = failure_of(BatchFailure::Kind::image);
    failure.image_error.kind = kind;
    return failure;
  };
  const auto error = [](BatchFailure::Kind kind, tarvexin::Error::Kind error_kind) {
    BatchFailure failure = failure_of(kind);
    failure.error.kind = error_kind;
    return failure;
  };
  using ImageKind = tarvexin::ImageError::Kind;
  using ErrorKind = tarvexin::Error::Kind;
  // The word is the failure's kind, not its error: write_failed inside a data set is still told as
  // "data_set". Within labels and data_set the error decides whether the failure is final.
  const struct {
    BatchFailure failure;
    const char* kind;
    bool final;
  } table[] = {
      {image(ImageKind::cannot_read), "cannot_read", false},
      {image(ImageKind::not_a_file), "not_a_file", false},
      {image(ImageKind::unknown_format), "unknown_format", true},
      {image(ImageKind::unsupported), "unsupported", true},
      {image(ImageKind::broken), "broken", true},
      {error(BatchFailure::Kind::labels, ErrorKind::volume_type), "labels", true},
      {error(BatchFailure::Kind::labels, ErrorKind::no_memory_for_labels), "labels", false},
      {error(BatchFailure::Kind::data_set, ErrorKind::disk_error), "data_set", true},
      {error(BatchFailure::Kind::data_set, ErrorKind::out_of_memory), "data_set", false},
      {error(BatchFailure::Kind::data_set, ErrorKind::write_failed), "data_set", false},
      {failure_of(BatchFailure::Kind::no_file_name), "no_file_name", true},
      {failure_of(BatchFailure::Kind::write), "write_failed", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.kind);
    // The rule is checked twice, in the function itself and, below, in the complete member after a
    // round trip through the line.
    EXPECT_EQ(failure_is_final(row.failure), row.final);
    ImageOutcome outcome;
    outcome.path = "x.imd";
    outcome.result = ImageResult::failed;
    outcome.failure = row.failure;
    const std::string line = manifest_line(outcome);
    const std::optional<ManifestEntry> entry = read_manifest_entry(line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->complete, row.final);
    EXPECT_EQ(parse_json_node(line)->member("failure")->string_member("kind"), row.kind);
  }
}

TEST(Manifest, ALineThatIsNoManifestsIsNone) {
  // In turn: no text, an array, no members, a result word that is not known, no complete member,
  // and an image that is a number.
  for (const char* line : {"", "[]", "{}", "{\"image\": \"a\", \"folder\": \"a\", \"result\": \"done\", \"complete\": true}",
                           "{\"image\": \"a\", \"folder\": \"a\", \"result\": \"converted\"}",
                           "{\"image\": 1, \"folder\": \"a\", \"result\": \"converted\", \"complete\": true}"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(read_manifest_entry(line));
  }
  // These four members are enough for an entry; settings and checksum may be absent.
  const std::optional<ManifestEntry> bare =
      read_manifest_entry("{\"image\": \"a\", \"folder\": \"b\", \"result\": \"converted\", \"complete\": true}");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->settings, std::nullopt);  // converted again: nothing says how it was
  // An absent checksum reads as empty text, which manifest_digest turns into no digest.
  EXPECT_EQ(bare->sha256, "");
}

// A line's checksum as 32 bytes: only the 64 lower-case digits the manifest writes are one.
TEST(Manifest, AChecksumIsReadFromItsSixtyFourDigitsAlone) {
  Sha256Digest digest{};
  // The values wrap at 256 and all differ. The first is 9, written "09", so a lost leading zero
  // would show; the second is 46, "2e", which gives the upper-case copy a letter to change.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 37 + 9);
  const std::string hex = sha256_hex(digest);
  EXPECT_EQ(manifest_digest(hex), digest);
  Sha256Digest all_ones{};
  all_ones.fill(0xFF);
  EXPECT_EQ(manifest_digest(std::string(64, 'f')), all_ones);
  std::string upper = hex;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The lengths 0, 63 and 65 fail by size. The other four are 64 characters long, the "0x" one
  // having lost two digits, so only a check of each character can refuse them.
  for (const std::string& text : {std::string(), hex.substr(1), hex + "0", upper, hex.substr(0, 63) + "g",
                                  hex.substr(0, 63) + " ", "0x" + hex.substr(2)}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(manifest_digest(text), std::nullopt);
  }
}

}  // namespace
