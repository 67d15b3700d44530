// The listing of a fuzzed image through the calls --list makes. Whatever the image holds, either
// it gives an error (the run would end with its message and exit code 1) or the JSON listing
// reads back strictly,
// with members of the kinds the manual gives and sector counts that add up; the text listing is
// made as well.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/listing.h"
#include "tarvexin/tarvexin.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/support/json_value.h"
#include "tests/support/temporary_directory.h"

namespace {

const std::string& image_path() {
  static const std::string path = fuzz_folder() + "/diskette.img";
  return path;
}

bool is_one_of(const std::string& text, std::initializer_list<const char*> choices) {
  for (const char* choice : choices)
    if (text == choice) return true;
  return false;
}

bool is_count(const JsonValue& value) {
  return value.kind == JsonValue::Kind::number && value.number >= 0 && value.text.find_first_of(".eE-") == std::string::npos;
}

bool is_cchrr_or_null(const JsonValue& value) { return value.is_null() || value.kind == JsonValue::Kind::string; }

void check_sectors(const JsonValue& sectors) {
  for (const char* name : {"total", "good", "deleted", "crc_error", "missing", "unreadable", "conflict"})
    require(is_count(sectors[name]), std::string("sectors.") + name + " is a count");
  require(sectors["total"].number == sectors["good"].number + sectors["deleted"].number + sectors["crc_error"].number +
                                         sectors["missing"].number + sectors["unreadable"].number,
          "every sector read is good, deleted, a CRC error, missing or unreadable");
}

// The damaged records lie inside the data set in order, and exactly one that has sectors that do
// not read well has them; the sources of its sectors name the one image in runs that count them all.
void check_damage_and_sources(const JsonValue& data_set) {
  const JsonValue& sectors = data_set["sectors"];
  const double bad = sectors["total"].number - sectors["good"].number - sectors["deleted"].number;
  double after = 0;
  for (const JsonValue& range : data_set["damaged_records"].elements) {
    require(range["first_record"].number > after && range["last_record"].number >= range["first_record"].number &&
                range["last_record"].number <= data_set["records"].number,
            "damaged records in order inside the data set");
    require(range["bytes"].text == (range["kind"].text == "crc_error" ? "kept" : "filled"), "kept with a CRC error");
    after = range["last_record"].number;
  }
  require(bad > 0 || data_set["damaged_records"].elements.empty(), "no damaged record where every sector reads");
  require(data_set["sources"].elements.size() <= 1 && (data_set["sources"].elements.empty() == (sectors["total"].number == 0)),
          "one image's sectors in one run");
  for (const JsonValue& run : data_set["sources"].elements) require(run["image"].text == "0", "the one image");
}

void check_track(const JsonValue& track) {
  require(is_one_of(track["density"].text, {"FM", "MFM"}), "a density");
  require(is_one_of(track["sector_size"].text, {"128", "256", "512", "1024"}), "a sector size");
  require(is_one_of(track["sectors"].text, {"26", "15", "8"}), "sectors a track");
  require(track["as_type"].kind == JsonValue::Kind::boolean, "as_type is true or false");
}

// A type, and a geometry of one or two sides whose data tracks have the volume's data sectors.
void check_geometry(const JsonValue& json, const std::string& data_sector_size) {
  require(is_one_of(json["diskette_type"].text, {"1", "2", "2D"}), "a diskette type");
  const JsonValue& geometry = json["geometry"];
  require(is_one_of(geometry["labelled_type"].text, {"1", "2", "2D"}), "a labelled type");
  require(is_one_of(geometry["sides"].text, {"1", "2"}), "one or two sides");
  require(is_count(geometry["cylinders"]), "cylinders are a count");
  require(geometry["cylinder_0"].elements.size() == static_cast<std::size_t>(geometry["sides"].number),
          "cylinder 0 has a track a side");
  for (const JsonValue& track : geometry["cylinder_0"].elements) check_track(track);
  check_track(geometry["data"]);
  require(geometry["data"]["sector_size"].text == data_sector_size, "the data tracks have the data sector size");
  require(geometry["data"]["as_type"].boolean == (json["diskette_type"].text == geometry["labelled_type"].text),
          "the data tracks are as the type has them exactly when the type is the labelled one");
}

void check_json(const std::string& text) {
  const JsonReading reading = read_json(text);
  require(reading.value.has_value(), "the JSON listing reads back: " + reading.fault + " at " +
                                         std::to_string(reading.fault_offset));
  const JsonValue& json = *reading.value;
  require(json["image"].text == image_path(), "image is the path as given");
  require(is_one_of(json["format"].text, {"IMD", "D88", "raw", "TD0", "EDSK", "SCP", "HFE", "KryoFlux"}),
          "format names a reader");
  const JsonValue& volume = json["volume"];
  require(volume["identifier"].kind == JsonValue::Kind::string && volume["owner"].kind == JsonValue::Kind::string,
          "the volume's texts are strings");
  require(is_one_of(volume["data_sector_size"].text, {"128", "256", "512", "1024"}), "a data sector size");
  require(is_one_of(volume["label_extension_cylinders"].text, {"0", "1", "2", "3"}), "a label extension count");
  require(volume["raw_label"].text.size() == 256, "the volume label in hex");
  check_geometry(json, volume["data_sector_size"].text);
  for (const JsonValue& data_set : json["data_sets"].elements) {
    require(data_set["name"].kind == JsonValue::Kind::string, "a name is a string");
    require(is_one_of(data_set["verdict"].text, {"convert", "pass", "refuse"}), "a verdict");
    require(data_set["label"]["half"].text == "0" || data_set["label"]["half"].text == "1", "half is 0 or 1");
    require(is_count(data_set["blocks"]) && is_count(data_set["records"]), "blocks and records are counts");
    for (const char* name : {"extent_begin", "extent_end", "end_of_data"})
      require(data_set[name].kind == JsonValue::Kind::string, std::string(name) + " is a string");
    require(data_set["created"].is_null() || data_set["created"].text.size() == 10, "a date or null");
    check_sectors(data_set["sectors"]);
    const JsonValue& sectors = data_set["sectors"];
    require(is_cchrr_or_null(data_set["first_bad"]) &&
                data_set["first_bad"].is_null() ==
                    (sectors["crc_error"].number + sectors["missing"].number + sectors["unreadable"].number == 0),
            "a first bad sector exactly when one does not read");
    require(data_set["raw_label"].text.size() == 256, "the label in hex");
    check_damage_and_sources(data_set);
  }
  check_sectors(json["totals"]["sectors"]);
  require(json["totals"]["data_sets"].number == static_cast<double>(json["data_sets"].elements.size()),
          "the totals count the data sets");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** argument_vector) {
  prepare_drive_a_target(argument_count, argument_vector, image_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_file(image_path(), std::string(reinterpret_cast<const char*>(data), size));
  const auto image = tarvexin::open_image(image_path(), {.every_revolution = true});
  if (!image) return 0;
  const auto listing = tarvexin::list(*image);
  if (!listing) {
    // An image whose labels cannot be read is described track by track.
    const std::string reason = not_exchange_reason(listing.error());
    if (reason.empty()) return 0;
    const tarvexin::ImageDescription description = tarvexin::describe(*image);
    const JsonReading described = read_json(description_json(description, reason));
    require(described.value.has_value(), "the description is JSON: " + described.fault);
    require((*described.value)["volume"].is_null(), "an image described has no volume");
    require((*described.value)["tracks"].elements.size() == description.tracks.size(), "a track a row");
    require(!description_text(description, reason, 80).pieces.empty(), "the text description");
    return 0;
  }
  check_json(listing_json(*listing));
  require(!listing_text(*listing).pieces.empty(), "the text listing");
  // The form a terminal of 80 columns gets keeps a line for every data set.
  std::string compact;
  for (const ConsoleDocument::Piece& piece : listing_text(*listing, 80).pieces) compact += piece.text;
  require(static_cast<std::size_t>(std::count(compact.begin(), compact.end(), '\n')) >= listing->data_sets.size() + 6,
          "the listing for a terminal holds every data set");
  return 0;
}
