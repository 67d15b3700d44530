// Batches run end to end: images damaged, unreadable, of no exchange diskette and of one name
// twice, each recorded in the manifest with exactly what became of it; a batch killed in the
// middle and run again, and one run with -j 1 and -j 8, ending with the same files and manifest
// lines as one run straight through; what a run again passes over, and what it converts again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/json_value.h"
#include "tests/support/program_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/sample_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void write_bytes(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// sha256sum's digest of the file: a checksum made by another program than the one tested.
std::string sha256sum(const std::string& path) {
  const std::string command = "sha256sum '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char digest[65] = {};
  const std::size_t got = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(digest, got);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = read_file(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every file below the folder by its path there, with its bytes, hidden ones too.
std::map<std::string, std::string> tree_of(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path().string());
  return files;
}

JsonValue json_of(const std::string& line) {
  const JsonReading reading = read_json(line);
  EXPECT_TRUE(reading.value) << reading.fault << " at " << reading.fault_offset << " of " << line.substr(0, 200);
  return reading.value ? *reading.value : JsonValue{};
}

// The manifest's lines by image path.
std::map<std::string, JsonValue> manifest_of(const std::string& path) {
  std::map<std::string, JsonValue> lines;
  for (const std::string& line : lines_of(path)) {
    JsonValue value = json_of(line);
    if (value.kind == JsonValue::Kind::object) lines[value["image"].text] = std::move(value);
  }
  return lines;
}

Diskette damaged_sample() {
  Diskette diskette = sample_diskette(256);
  sector_at(diskette, 1, 0, 1).data_crc_error = true;  // the first sector of JEFTEXT
  return diskette;
}

// Position 76 of the volume label names no data sector size of any type.
Diskette diskette_of_no_type() {
  Diskette diskette = sample_diskette(256);
  put_sector_bytes(diskette, 0, 0, 7, ebcdic_bytes("X"), 75);
  return diskette;
}

const std::vector<std::string> sample_names = {"BINDATA", "EJSETEXT", "INTTEXT", "JEFTEXT", "KEISTEXT"};

class Batch : public ::testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& arguments, const RunLimits& limits = {.seconds = 60}) {
    return run_tarvexin(arguments, {}, folder.path(), limits);
  }
  std::string at(const std::string& name) const { return folder / name; }
  TemporaryDirectory folder;
};

// Every kind of image a box holds, each with its line: converted, failed with its reason, the
// files of each data set written where the line says, as a conversion of the image alone makes
// them.
TEST_F(Batch, EveryImageIsRecordedWithWhatBecameOfIt) {
  write_bytes(at("in/box-a/disk.imd"), image_of(sample_diskette(256), ImageFormat::imd));
  write_bytes(at("in/box-b/disk.d88"), image_of(sample_diskette(512), ImageFormat::d88));
  write_bytes(at("in/damaged.imd"), image_of(damaged_sample(), ImageFormat::imd));
  write_bytes(at("in/no-type.imd"), image_of(diskette_of_no_type(), ImageFormat::imd));
  write_bytes(at("in/junk.img"), Bytes(4096, 0xE5));
  for (const auto& [name, bytes] : image_files_of(sample_diskette(1024), ImageFormat::kryoflux))
    write_bytes(at("in/caps/" + name), bytes);
  write_file(at("in/notes.txt"), "not an image");

  // One image at a time: the messages in the order of the paths.
  const ProgramRun batch = run({"--batch=out", "-j1", "in", "missing.imd"});
  EXPECT_EQ(batch.exit_code, 1);
  EXPECT_EQ(batch.standard_error,
            "tarvexin: a data set of the image in/damaged.imd was not converted:\n"
            "tarvexin: sector 01001 (cylinder 1, head 0, record 1) of data set JEFTEXT did not read:\n"
            "  CRC error.\n"
            "tarvexin: the format of the image file in/junk.img is not known\n"
            "tarvexin: the image in/no-type.imd is no exchange diskette that can be read:\n"
            "tarvexin: the volume label is not valid (position 72 'M', position 76 'X' name no type)\n"
            "tarvexin: cannot read the image file missing.imd (No such file or directory)\n"
            "tarvexin: 7 of 7 images: 3 converted, 0 damaged, 4 failed (0 done before); 19 data sets written\n");

  std::map<std::string, JsonValue> lines = manifest_of(at("out/manifest.jsonl"));
  ASSERT_EQ(lines.size(), 7u);
  const struct {
    std::string image;
    std::string folder;
    const char* result;
    bool complete;
    std::string format;  // empty: null
    std::vector<std::string> written;
  } expected[] = {
      {"in/box-a/disk.imd", "disk", "converted", true, "IMD", sample_names},
      {"in/box-b/disk.d88", "disk-2", "converted", true, "D88", sample_names},
      {"in/caps/track00.0.raw", "caps", "converted", true, "KryoFlux", sample_names},
      {"in/damaged.imd", "damaged", "failed", true, "IMD", {"BINDATA", "EJSETEXT", "INTTEXT", "KEISTEXT"}},
      {"in/junk.img", "junk", "failed", true, "", {}},
      {"in/no-type.imd", "no-type", "failed", true, "IMD", {}},
      {"missing.imd", "missing", "failed", false, "", {}},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.image);
    ASSERT_EQ(lines.count(row.image), 1u);
    const JsonValue& line = lines[row.image];
    EXPECT_EQ(line.names(), (std::vector<std::string>{"image", "folder", "size", "sha256", "settings", "result",
                                                       "complete", "failure", "format", "layout", "volume",
                                                       "damaged_labels", "data_sets"}));
    EXPECT_EQ(line["folder"].text, row.folder);
    EXPECT_EQ(line["result"].text, row.result);
    EXPECT_EQ(line["complete"].boolean, row.complete);
    EXPECT_EQ(line["format"].is_null() ? "" : line["format"].text, row.format);
    EXPECT_EQ(line["settings"]["code"].text, "AUTO");
    EXPECT_FALSE(line["settings"]["utf8"].boolean);
    if (row.image != "missing.imd" && row.image != "in/caps/track00.0.raw") {
      EXPECT_EQ(line["sha256"].text, sha256sum(at(row.image)));
      EXPECT_EQ(line["size"].text, std::to_string(std::filesystem::file_size(at(row.image))));
    }
    std::vector<std::string> written;
    for (const JsonValue& data_set : line["data_sets"].elements) {
      if (data_set["file"].is_null()) continue;
      const std::string name = data_set["name"].text;
      written.push_back(name);
      const JsonValue& file = data_set["file"];
      EXPECT_EQ(file["path"].text, "out/" + row.folder + "/" + name);
      EXPECT_EQ(file["sha256"].text, sha256sum(at(file["path"].text)));
      EXPECT_EQ(file["size"].text, std::to_string(std::filesystem::file_size(at(file["path"].text))));
      EXPECT_EQ(file["records"].text, data_set["records"].text);
      EXPECT_EQ(file["code"].text, name == "BINDATA" ? "BINARY" : name.starts_with("INT") ? "INTERNAL" : name.substr(0, name.size() - 4));
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, row.written);
  }
  // The KryoFlux set: its files one after the other.
  std::string set_bytes;
  for (const auto& [name, bytes] : image_files_of(sample_diskette(1024), ImageFormat::kryoflux)) set_bytes += read_file(at("in/caps/" + name));
  write_file(at("set"), set_bytes);
  EXPECT_EQ(lines["in/caps/track00.0.raw"]["sha256"].text, sha256sum(at("set")));
  EXPECT_EQ(lines["in/caps/track00.0.raw"]["size"].text, std::to_string(set_bytes.size()));

  // The reasons, exactly.
  EXPECT_EQ(lines["in/junk.img"]["failure"]["kind"].text, "unknown_format");
  EXPECT_EQ(lines["in/junk.img"]["data_sets"].elements.size(), 0u);
  const JsonValue& no_type = lines["in/no-type.imd"]["failure"];
  EXPECT_EQ(no_type.names(), (std::vector<std::string>{"kind", "error", "positions"}));
  EXPECT_EQ(no_type["kind"].text, "labels");
  EXPECT_EQ(no_type["error"].text, "volume_type");
  EXPECT_EQ(no_type["positions"].text, "MX");
  const JsonValue& damaged = lines["in/damaged.imd"]["failure"];
  EXPECT_EQ(damaged.names(), (std::vector<std::string>{"kind", "data_set", "error", "sector", "status"}));
  EXPECT_EQ(damaged["data_set"].text, "JEFTEXT");
  EXPECT_EQ(damaged["error"].text, "disk_error");
  EXPECT_EQ(damaged["sector"].text, "01001");
  const JsonValue& missing = lines["missing.imd"];
  EXPECT_TRUE(missing["sha256"].is_null());
  EXPECT_TRUE(missing["size"].is_null());
  EXPECT_EQ(missing["failure"]["kind"].text, "cannot_read");
  EXPECT_EQ(missing["failure"]["error"].text, "No such file or directory");

  // The files are those of each image converted alone.
  ::mkdir(at("alone").c_str(), 0755);
  ASSERT_EQ(run({"-q", "-i", "in/box-a/disk.imd", "a:*", "alone"}).exit_code, 0);
  for (const std::string& name : sample_names) EXPECT_EQ(read_file(at("out/disk/" + name)), read_file(at("alone/" + name))) << name;
  // Nothing is left under a temporary name.
  for (const auto& [path, bytes] : tree_of(at("out")))
    EXPECT_EQ(std::filesystem::path(path).filename().string()[0] == '.', false) << path;
}

// With --salvage a damaged image converts whole, its line saying which records and label sectors
// were damaged where, and the batch ends with 2.
TEST_F(Batch, WithSalvageADamagedImageConvertsWholeAndItsLineSaysWhere) {
  Diskette label_damaged = sample_diskette(256);
  remove_sector(label_damaged, 0, 0, 13);  // a label sector that holds no data set's label
  write_bytes(at("in/damaged.imd"), image_of(damaged_sample(), ImageFormat::imd));
  write_bytes(at("in/labels.imd"), image_of(label_damaged, ImageFormat::imd));
  write_bytes(at("in/sound.imd"), image_of(sample_diskette(256), ImageFormat::imd));
  const ProgramRun batch = run({"--batch=out", "--salvage", "in"});
  EXPECT_EQ(batch.exit_code, 2) << batch.standard_error;
  EXPECT_EQ(batch.standard_error,
            "tarvexin: 3 of 3 images: 1 converted, 2 damaged, 0 failed (0 done before); 15 data sets written\n");
  std::map<std::string, JsonValue> lines = manifest_of(at("out/manifest.jsonl"));
  EXPECT_EQ(lines["in/sound.imd"]["result"].text, "converted");
  EXPECT_TRUE(lines["in/sound.imd"]["settings"]["salvage"].boolean);
  const JsonValue& damaged = lines["in/damaged.imd"];
  EXPECT_EQ(damaged["result"].text, "damaged");
  EXPECT_TRUE(damaged["complete"].boolean);
  EXPECT_TRUE(damaged["failure"].is_null());
  for (const JsonValue& data_set : damaged["data_sets"].elements) {
    const JsonValue& records = data_set["file"]["damaged_records"];
    if (data_set["name"].text != "JEFTEXT") {
      EXPECT_EQ(records.elements.size(), 0u) << data_set["name"].text;
      continue;
    }
    ASSERT_EQ(records.elements.size(), 1u);
    EXPECT_EQ(records[0].names(), (std::vector<std::string>{"first_record", "last_record", "address", "kind", "bytes"}));
    EXPECT_EQ(records[0]["first_record"].text, "1");
    EXPECT_EQ(records[0]["last_record"].text, "4");
    EXPECT_EQ(records[0]["address"].text, "01001");
    EXPECT_EQ(records[0]["kind"].text, "crc_error");
    EXPECT_EQ(records[0]["bytes"].text, "kept");
    EXPECT_EQ(data_set["file"]["records"].text, "30");
  }
  const JsonValue& labels = lines["in/labels.imd"];
  EXPECT_EQ(labels["result"].text, "damaged");
  ASSERT_EQ(labels["damaged_labels"].elements.size(), 1u);
  EXPECT_EQ(labels["damaged_labels"][0]["address"].text, "00013");
  EXPECT_EQ(labels["damaged_labels"][0]["kind"].text, "unreadable");
  EXPECT_EQ(labels["data_sets"].elements.size(), 5u);
  // The files are those of a salvaging conversion of the image alone.
  ::mkdir(at("alone").c_str(), 0755);
  ASSERT_EQ(run({"-q", "--salvage", "-i", "in/damaged.imd", "a:*", "alone"}).exit_code, 2);
  for (const std::string& name : sample_names) EXPECT_EQ(read_file(at("out/damaged/" + name)), read_file(at("alone/" + name))) << name;
  // Without --salvage the same images are converted again, the damaged one failing.
  const ProgramRun strict = run({"-q", "--batch=out", "in"});
  EXPECT_EQ(strict.exit_code, 1);
  lines = manifest_of(at("out/manifest.jsonl"));
  EXPECT_EQ(lines["in/damaged.imd"]["result"].text, "failed");
  EXPECT_FALSE(lines["in/damaged.imd"]["settings"]["salvage"].boolean);
}

// Boxes of sample diskettes of every size in several formats, their names repeating.
void write_boxes(const std::string& folder, int count) {
  const ImageFormat formats[] = {ImageFormat::imd, ImageFormat::d88, ImageFormat::td0, ImageFormat::edsk};
  const char* extensions[] = {"imd", "d88", "td0", "dsk"};
  const int sizes[] = {256, 512, 1024};
  for (int i = 0; i < count; ++i)
    write_bytes(folder + "/in/box-" + std::to_string(i % 3) + "/disk-" + std::to_string(i / 3) + "." + extensions[i % 4],
                image_of(i % 5 == 4 ? damaged_sample() : sample_diskette(sizes[i % 3]), formats[i % 4]));
}

// Waits until the file holds a line, for at most the time given.
bool wait_for_line(const std::string& path, std::chrono::seconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (std::chrono::steady_clock::now() < until) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && status.st_size > 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Killed with SIGKILL once the first images are in its manifest, a line cut short at its end as a
// crash would leave it, then run again: the files and the lines are those of a run straight through.
TEST_F(Batch, ABatchKilledInTheMiddleAndRunAgainEndsAsOneRunStraightThrough) {
  constexpr int images = 24;
  TemporaryDirectory straight, killed;
  write_boxes(straight.path(), images);
  write_boxes(killed.path(), images);
  const ProgramRun whole = run_tarvexin({"-q", "--batch=out", "-j", "2", "in"}, {}, straight.path());
  ASSERT_EQ(whole.exit_code, 1) << whole.standard_error;  // the damaged images

  const RunningProgram running = start_tarvexin({"-q", "--batch=out", "-j", "2", "in"}, {}, killed.path());
  ASSERT_TRUE(wait_for_line(killed / "out/manifest.jsonl", std::chrono::seconds(30)));
  ::kill(running.pid, SIGKILL);
  const ProgramRun ended = finish(running);
  EXPECT_EQ(ended.exit_code, 128 + SIGKILL);
  const std::size_t lines_before = lines_of(killed / "out/manifest.jsonl").size();
  EXPECT_GE(lines_before, 1u);
  EXPECT_LT(lines_before, static_cast<std::size_t>(images)) << "the batch ended before it was killed";
  write_file(killed / "out/manifest.jsonl", read_file(killed / "out/manifest.jsonl") + "{\"image\": \"in/box-0/di");

  const ProgramRun again = run_tarvexin({"-q", "--batch=out", "-j", "2", "in"}, {}, killed.path());
  EXPECT_EQ(again.exit_code, 1) << again.standard_error;
  EXPECT_EQ(sorted(lines_of(killed / "out/manifest.jsonl")), sorted(lines_of(straight / "out/manifest.jsonl")));
  std::map<std::string, std::string> files = tree_of(killed / "out"), straight_files = tree_of(straight / "out");
  files.erase("manifest.jsonl");
  straight_files.erase("manifest.jsonl");
  EXPECT_EQ(files.size(), straight_files.size());
  EXPECT_TRUE(files == straight_files);
}

// Eight images at a time or one: the same files, the same lines; sorted, the same manifest.
TEST_F(Batch, OneImageAtATimeAndEightGiveTheSameFilesAndLines) {
  TemporaryDirectory one, eight;
  write_boxes(one.path(), 30);
  write_boxes(eight.path(), 30);
  ASSERT_EQ(run_tarvexin({"-q", "--batch=out", "-j1", "in"}, {}, one.path()).exit_code, 1);
  ASSERT_EQ(run_tarvexin({"-q", "--batch=out", "--jobs=8", "in"}, {}, eight.path()).exit_code, 1);
  EXPECT_EQ(sorted(lines_of(one / "out/manifest.jsonl")), sorted(lines_of(eight / "out/manifest.jsonl")));
  std::map<std::string, std::string> one_files = tree_of(one / "out"), eight_files = tree_of(eight / "out");
  one_files.erase("manifest.jsonl");
  eight_files.erase("manifest.jsonl");
  EXPECT_TRUE(one_files == eight_files);

  // Sorted, each image's line alone in the order of the paths, byte for byte.
  ASSERT_EQ(run_tarvexin({"-q", "--batch=out", "-j", "1", "--sort-manifest", "in"}, {}, one.path()).exit_code, 1);
  ASSERT_EQ(run_tarvexin({"-q", "--batch=out", "-j", "8", "--sort-manifest", "in"}, {}, eight.path()).exit_code, 1);
  const std::vector<std::string> sorted_lines = lines_of(one / "out/manifest.jsonl");
  EXPECT_EQ(read_file(one / "out/manifest.jsonl"), read_file(eight / "out/manifest.jsonl"));
  EXPECT_EQ(sorted_lines, sorted(sorted_lines));
  EXPECT_EQ(sorted_lines.size(), 30u);
}

// A run again passes over what its manifest says is done for the same bytes and settings, and
// converts again an image whose bytes changed, one the host kept from being read, every image
// asked for with --force, and every image whose code is another now.
TEST_F(Batch, ARunAgainPassesOverWhatIsDoneAndConvertsWhatChanged) {
  write_bytes(at("in/a.imd"), image_of(sample_diskette(256), ImageFormat::imd));
  write_bytes(at("in/b.imd"), image_of(sample_diskette(512), ImageFormat::imd));
  write_bytes(at("in/c.imd"), image_of(sample_diskette(1024), ImageFormat::imd));
  ASSERT_EQ(run({"-q", "--batch=out", "in", "later.imd"}).exit_code, 1);
  const std::string first = read_file(at("out/manifest.jsonl"));
  const auto appended = [&](const std::string& before) {
    const std::string now = read_file(at("out/manifest.jsonl"));
    EXPECT_EQ(now.substr(0, before.size()), before);
    const std::vector<std::string> lines = lines_of(at("out/manifest.jsonl"));
    const auto kept = static_cast<std::ptrdiff_t>(std::count(before.begin(), before.end(), '\n'));
    std::vector<std::string> images;
    for (auto line = lines.begin() + kept; line != lines.end(); ++line) images.push_back(json_of(*line)["image"].text);
    return images;
  };

  // Nothing changed but the image that could not be read, which is there now.
  write_bytes(at("later.imd"), image_of(sample_diskette(256), ImageFormat::imd));
  const ProgramRun again = run({"--batch=out", "in", "later.imd"});
  EXPECT_EQ(again.exit_code, 0) << again.standard_error;
  EXPECT_EQ(again.standard_error,
            "tarvexin: 4 of 4 images: 4 converted, 0 damaged, 0 failed (3 done before); 20 data sets written\n");
  EXPECT_EQ(appended(first), std::vector<std::string>{"later.imd"});

  // New bytes, another code, --force.
  const std::string second = read_file(at("out/manifest.jsonl"));
  write_bytes(at("in/b.imd"), image_of(sample_diskette(512), ImageFormat::imd_compressed));
  ASSERT_EQ(run({"-q", "--batch=out", "in", "later.imd"}).exit_code, 0);
  EXPECT_EQ(appended(second), std::vector<std::string>{"in/b.imd"});
  const std::string third = read_file(at("out/manifest.jsonl"));
  ASSERT_EQ(run({"-q", "--batch=out", "in", "later.imd", "/KC=BINARY"}).exit_code, 0);
  std::vector<std::string> converted = appended(third);
  std::sort(converted.begin(), converted.end());
  EXPECT_EQ(converted, (std::vector<std::string>{"in/a.imd", "in/b.imd", "in/c.imd", "later.imd"}));
  EXPECT_EQ(read_file(at("out/a/JEFTEXT")).size(), static_cast<std::size_t>(30 * 80));  // the records as they are
  const std::string fourth = read_file(at("out/manifest.jsonl"));
  ASSERT_EQ(run({"-q", "--batch=out", "--force", "--code=BINARY", "in/c.imd"}).exit_code, 0);
  EXPECT_EQ(appended(fourth), std::vector<std::string>{"in/c.imd"});
  // Each image kept its folder all along.
  for (const auto& [image, line] : manifest_of(at("out/manifest.jsonl")))
    EXPECT_EQ(line["folder"].text, image == "later.imd" ? "later" : image.substr(3, 1)) << image;
}

// Names taken twice in folders apart, run after run: an image keeps the folder its line names, a
// new one takes the first name free of this run's images and of every folder the manifest names
// (an image not given again among them), in the order of the paths, deep or not; and the count
// of the images is that of the walk.
TEST_F(Batch, ANameTakenTwiceInFoldersApartIsNumberedAfterEveryFolderTheManifestNames) {
  const Bytes image = image_of(sample_diskette(256), ImageFormat::imd);
  for (const char* path : {"in/x/disk.imd", "in/y/deep/er/disk.imd"}) write_bytes(at(path), image);
  ASSERT_EQ(run({"-q", "--batch=out", "in"}).exit_code, 0);
  for (const char* path : {"in/w/disk.imd", "in/z/disk.imd", "in/x-1/disk.td0", "v/disk.imd"}) write_bytes(at(path), image);
  const ProgramRun again = run({"--batch=out", "-j", "3", "in"});
  EXPECT_EQ(again.standard_error,
            "tarvexin: 5 of 5 images: 5 converted, 0 damaged, 0 failed (2 done before); 25 data sets written\n");
  ASSERT_EQ(run({"-q", "--batch=out", "--force", "in/z", "v"}).exit_code, 0);

  std::map<std::string, std::string> folders;
  for (const auto& [path, line] : manifest_of(at("out/manifest.jsonl"))) folders[path] = line["folder"].text;
  const std::map<std::string, std::string> expected = {
      {"in/x/disk.imd", "disk"},     {"in/y/deep/er/disk.imd", "disk-2"}, {"in/w/disk.imd", "disk-3"},
      {"in/x-1/disk.td0", "disk-4"}, {"in/z/disk.imd", "disk-5"},         {"v/disk.imd", "disk-6"},
  };
  EXPECT_EQ(folders, expected);
  EXPECT_EQ(lines_of(at("out/manifest.jsonl")).size(), 7u);  // 2, then the 3 new, then 2 forced
  for (const auto& [path, folder] : expected) EXPECT_TRUE(file_exists(at("out/" + folder + "/JEFTEXT"))) << folder;
}

// A file the host does not take is no image done: its line says so and the next run converts it.
TEST_F(Batch, AFileTheHostDidNotTakeIsConvertedByTheNextRun) {
  write_bytes(at("in/full.imd"), image_of(full_diskette(256, 77, KanjiCode::JEF), ImageFormat::imd));
  const ProgramRun limited = run({"-q", "--batch=out", "in"}, {.file_size = 100000, .seconds = 60});
  EXPECT_EQ(limited.exit_code, 1);
  EXPECT_EQ(limited.standard_error, "tarvexin: the image in/full.imd: cannot write out/full/FULL (File too large)\n");
  JsonValue line = manifest_of(at("out/manifest.jsonl"))["in/full.imd"];
  EXPECT_FALSE(line["complete"].boolean);
  EXPECT_EQ(line["failure"]["kind"].text, "write_failed");
  EXPECT_EQ(line["failure"]["path"].text, "out/full/FULL");
  EXPECT_EQ(line["failure"]["error"].text, "File too large");
  EXPECT_FALSE(file_exists(at("out/full/FULL")));
  EXPECT_EQ(tree_of(at("out/full")).size(), 0u);  // no temporary file left

  ASSERT_EQ(run({"-q", "--batch=out", "in"}).exit_code, 0);
  line = manifest_of(at("out/manifest.jsonl"))["in/full.imd"];
  EXPECT_TRUE(line["complete"].boolean);
  EXPECT_EQ(line["data_sets"][0]["file"]["sha256"].text, sha256sum(at("out/full/FULL")));
}

// Ctrl-C ends the batch with the images done in the manifest and nothing under a temporary name.
TEST_F(Batch, CtrlCEndsTheBatchWithTheImagesDoneRecorded) {
  write_boxes(folder.path(), 24);
  const RunningProgram running = start_tarvexin({"-q", "--batch=out", "-j", "2", "in"}, {}, folder.path());
  ASSERT_TRUE(wait_for_line(at("out/manifest.jsonl"), std::chrono::seconds(30)));
  ::kill(running.pid, SIGINT);
  const ProgramRun ended = finish(running);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_TRUE(ended.standard_error.ends_with("tarvexin: interrupted\n")) << ended.standard_error;
  const std::map<std::string, JsonValue> lines = manifest_of(at("out/manifest.jsonl"));
  EXPECT_LT(lines.size(), 24u);
  for (const auto& [path, bytes] : tree_of(at("out")))
    EXPECT_NE(std::filesystem::path(path).filename().string()[0], '.') << path;
  for (const auto& [image, line] : lines)
    for (const JsonValue& data_set : line["data_sets"].elements)
      if (!data_set["file"].is_null()) {
        EXPECT_EQ(data_set["file"]["sha256"].text, sha256sum(at(data_set["file"]["path"].text)));
      }
}

TEST_F(Batch, ALineThatAsksForNoBatchThatCanRunIsRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } table[] = {
      {{"--batch=out"}, "tarvexin: --batch needs images or folders of images to convert\n"},
      {{"--batch=out", "-j", "0", "in"}, "tarvexin: -j takes a number of images at a time, 1 to 4096, not 0\n"},
      {{"--batch=out", "--jobs=many", "in"}, "tarvexin: -j takes a number of images at a time, 1 to 4096, not many\n"},
      {{"--batch=out", "--code=JEF", "in", "/KC=KEIS"}, "tarvexin: --code and /KC= cannot be used together\n"},
      {{"--batch=out", "in", "/KC=KEIS", "/kc=JEF"}, "tarvexin: /KC= is given twice\n"},
      {{"--batch=out", "in", "/KC=SJIS"}, "tarvexin: the option /KC=SJIS is wrong\n"},
      {{"--batch=out", "--list", "in"}, "tarvexin: --batch and --list cannot be used together\n"},
      {{"--batch=out", "-i", "x.imd", "in"}, "tarvexin: --batch and --image cannot be used together\n"},
      {{"--batch=out", "--damage-report=d.json", "in"}, "tarvexin: --batch and --damage-report cannot be used together\n"},
      {{"--batch=out", "-n", "in"}, "tarvexin: --batch and --no-clobber cannot be used together\n"},
      {{"--batch=out", "--report=map.svg", "in"}, "tarvexin: --batch and --report cannot be used together\n"},
      {{"--force", "-i", "x.imd"}, "tarvexin: --force is an option of --batch\n"},
      {{"-j", "4", "-i", "x.imd"}, "tarvexin: --jobs is an option of --batch\n"},
      {{"--sort-manifest", "-i", "x.imd"}, "tarvexin: --sort-manifest is an option of --batch\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.arguments[0] + " " + row.arguments.back());
    const ProgramRun refused = run(row.arguments);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.standard_error, row.message);
  }
  EXPECT_FALSE(file_exists(at("out")));

  // The output folder must be one, and one batch at a time writes into it.
  write_file(at("file"), "");
  const ProgramRun not_a_folder = run({"--batch=file", "in"});
  EXPECT_EQ(not_a_folder.exit_code, 1);
  EXPECT_EQ(not_a_folder.standard_error, "tarvexin: --batch: file is not a folder\n");
  ::mkdir(at("held").c_str(), 0755);
  const int held = ::open(at("held/manifest.jsonl").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const ProgramRun in_use = run({"--batch=held", "in"});
  ::close(held);
  EXPECT_EQ(in_use.exit_code, 1);
  EXPECT_EQ(in_use.standard_error, "tarvexin: --batch: held/manifest.jsonl is in use by another batch\n");
}

// Takes digits off the front of text: whether there were between least and most of them.
bool take_digits(std::string_view& text, std::size_t least, std::size_t most) {
  std::size_t n = 0;
  while (n < text.size() && n < most && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n >= least;
}

bool take(std::string_view& text, std::string_view part) {
  if (!text.starts_with(part)) return false;
  text.remove_prefix(part.size());
  return true;
}

// "N of 3 images, 1.5 MB/s" with ", 0:03 left" or not, then at most most_blanks blanks.
bool is_progress_text(std::string_view text, char done, bool time_left, std::size_t most_blanks) {
  if (!take(text, std::string{done} + " of 3 images, ") || !take_digits(text, 1, 12) || !take(text, ".") ||
      !take_digits(text, 1, 1) || !take(text, " MB/s"))
    return false;
  if (time_left && (!take(text, ", ") || !take_digits(text, 1, 12) || !take(text, ":") || !take_digits(text, 2, 2) ||
                    !take(text, " left")))
    return false;
  return text.size() <= most_blanks && text.find_first_not_of(' ') == std::string_view::npos;
}

// On a terminal a line shows how far the batch has gone, anew as each image is done and wiped
// before the summary; -q shows nothing.
TEST_F(Batch, ATerminalSeesHowFarTheBatchHasGone) {
  for (const char* name : {"in/a.imd", "in/b.imd", "in/c.imd"})
    write_bytes(at(name), image_of(sample_diskette(256), ImageFormat::imd));
  const TerminalRun terminal = run_on_terminal({"--batch=out", "-j1", "in"}, {}, folder.path());
  EXPECT_EQ(terminal.exit_code, 0);
  const std::string summary = "tarvexin: 3 of 3 images: 3 converted, 0 damaged, 0 failed (0 done before); 15 data sets written\n";
  ASSERT_TRUE(terminal.screen.ends_with(summary)) << terminal.screen;
  const std::string progress = terminal.screen.substr(0, terminal.screen.size() - summary.size());
  // Each line begins with a carriage return; the last is blanks over the one before, then one more.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < progress.size();) {
    const std::size_t next = progress.find('\r', at + 1);
    lines.push_back(progress.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? progress.size() : next;
  }
  ASSERT_EQ(lines.size(), 5u) << progress;
  for (const std::string& line : lines) ASSERT_EQ(line.front(), '\r') << progress;
  EXPECT_TRUE(is_progress_text(std::string_view(lines[0]).substr(1), '1', true, 0)) << lines[0];
  EXPECT_TRUE(is_progress_text(std::string_view(lines[1]).substr(1), '2', true, 4)) << lines[1];
  EXPECT_TRUE(is_progress_text(std::string_view(lines[2]).substr(1), '3', false, 14)) << lines[2];
  EXPECT_EQ(lines[4], "\r");
  // The blanks cover the last text (the blanks after it covered what the text before left).
  std::string last = lines[2].substr(1);
  last.erase(last.find_last_not_of(' ') + 1);
  EXPECT_EQ(lines[3], "\r" + std::string(last.size(), ' '));
  const TerminalRun quiet = run_on_terminal({"-q", "--batch=out", "--force", "in"}, {}, folder.path());
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.screen, "");
}

}  // namespace
