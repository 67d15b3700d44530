// The listing of one to three fuzzed images of a diskette (listing_input.h) through the calls
// --list makes, of every data set or of those whose names begin with T, of every type or of
// Diskette 2D alone. Whatever the images
// hold, either they give an error (the run would end with its message and exit code 1) or the
// JSON listing reads back strictly, with members of the kinds the manual gives, sector counts
// that add up and sources among the images given; the text listing is made as well. The report
// --report makes of the images, a listing or none, has a cell for every sector of its map and
// holds no character an XML document may not. One image given twice lists and maps as that
// image alone, every sector from the first.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/listing.h"
#include "driver/report_page.h"
#include "tarvexin/tarvexin.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/listing_input.h"
#include "tests/support/json_value.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr std::string_view every_name = "????????";

const std::string& image_path() {
  static const std::string path = fuzz_folder() + "/diskette.img";
  return path;
}

// Where each image of an input goes, the first where drive A reads it; the others' names hold
// what the page and the JSON must escape, controls, a C1 control and noncharacters, and a
// character of three bytes that stays.
const std::vector<std::string>& image_paths() {
  static const std::vector<std::string> paths = {
      image_path(), fuzz_folder() + "/second &<>\"'.img",
      fuzz_folder() + "/third \x01\x7F\xC2\x85\xEF\xBF\xBE\xEF\xBF\xBF \xEF\xBE\x83.img"};
  return paths;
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
// not read well has them; its sectors have sources, in runs each of another image than the run
// before, among the images given.
void check_damage_and_sources(const JsonValue& data_set, std::size_t images) {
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
  const std::vector<JsonValue>& runs = data_set["sources"].elements;
  require(runs.empty() == (sectors["total"].number == 0), "sources exactly for a data set whose sectors are read");
  for (std::size_t r = 0; r < runs.size(); ++r) {
    require(is_count(runs[r]["image"]) && runs[r]["image"].number < static_cast<double>(images), "a source among the images");
    require(r == 0 || runs[r]["image"].number != runs[r - 1]["image"].number, "a run goes on while its image does");
  }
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

void check_json(const std::string& text, std::size_t images) {
  const JsonReading reading = read_json(text);
  require(reading.value.has_value(), "the JSON listing reads back: " + reading.fault + " at " +
                                         std::to_string(reading.fault_offset));
  const JsonValue& json = *reading.value;
  require(json["image"].text == image_path(), "image is the path as given");
  require(json["images"].elements.size() == images, "every image given");
  for (std::size_t i = 0; i < images; ++i) require(json["images"][i]["path"].text == image_paths()[i], "each image's path");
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
    check_damage_and_sources(data_set, images);
  }
  check_sectors(json["totals"]["sectors"]);
  require(json["totals"]["data_sets"].number == static_cast<double>(json["data_sets"].elements.size()),
          "the totals count the data sets");
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void check_report(const tarvexin::Image& image, const tarvexin::Listing* listing, std::string_view pattern) {
  const auto map = tarvexin::sector_map(image);
  require(static_cast<bool>(map), "a map of every image that opens");
  const std::vector<tarvexin::Image::Source> sources = image.sources();
  require(map->images == sources.size(), "the map counts the images");
  std::size_t cells = 0;
  for (const tarvexin::MappedTrack& track : map->tracks) {
    cells += track.sectors.size();
    for (const tarvexin::MappedSector& sector : track.sectors) require(sector.source < map->images, "a sector's source among the images");
  }
  const std::string svg = report_svg(*map, english_words);
  require(count_of(svg, " data-cylinder=") == cells, "a cell for every sector of the map");
  require(count_of(svg, " data-source=") == (map->images > 1 ? cells : 0), "a cell's source exactly with several images");
  const ReportRun run{sources, "2026-12-21 06:30", "0"};
  const std::string page = report_html(run, *map, listing, english_words);
  for (const std::string* text : {&svg, &page})
    require(std::none_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }),
            "no control character");
  if (listing == nullptr) return;
  require(map->labelled, "a map of the labels listed");
  if (pattern == every_name) {
    require(map->data_sets.size() == listing->data_sets.size(), "the map holds every label listed");
    return;
  }
  require(map->data_sets.size() >= listing->data_sets.size(), "the map holds the labels listed and those passed over");
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets)
    require(data_set.name.starts_with(pattern.substr(0, 1)), "a data set listed matches the pattern");
}

// The listing of the images, or their description where the labels cannot be read, and their report.
void check_listing(const tarvexin::Image& image, std::string_view pattern) {
  const auto listing = tarvexin::list(image, pattern);
  check_report(image, listing ? &*listing : nullptr, pattern);
  if (!listing) {
    // An image whose labels cannot be read is described track by track.
    const std::string reason = not_exchange_reason(listing.error());
    if (reason.empty()) return;
    const tarvexin::ImageDescription description = tarvexin::describe(image);
    const JsonReading described = read_json(description_json(description, reason));
    require(described.value.has_value(), "the description is JSON: " + described.fault);
    require((*described.value)["volume"].is_null(), "an image described has no volume");
    require((*described.value)["tracks"].elements.size() == description.tracks.size(), "a track a row");
    require(!description_text(description, reason, 80).pieces.empty(), "the text description");
    return;
  }
  check_json(listing_json(*listing), image.sources().size());
  require(!listing_text(*listing).pieces.empty(), "the text listing");
  // The form a terminal of 80 columns gets keeps a line for every data set.
  std::string compact;
  for (const ConsoleDocument::Piece& piece : listing_text(*listing, 80).pieces) compact += piece.text;
  require(static_cast<std::size_t>(std::count(compact.begin(), compact.end(), '\n')) >= listing->data_sets.size() + 6,
          "the listing for a terminal holds every data set");
}

// The second copy of an image adds nothing: the listing is the image's own but for the images it
// names, the map the image's own with every sector from the first.
void check_given_twice(const tarvexin::Image& alone, const tarvexin::Image& twice, std::string_view pattern) {
  auto listed_alone = tarvexin::list(alone, pattern);
  auto listed_twice = tarvexin::list(twice, pattern);
  require(static_cast<bool>(listed_alone) == static_cast<bool>(listed_twice), "the labels read twice as once");
  if (listed_alone) {
    require(listed_twice->images.size() == 2, "the listing names both images");
    listed_twice->images = listed_alone->images;
    require(listing_json(*listed_twice) == listing_json(*listed_alone), "the listing of one image twice is its own");
  } else {
    require(listed_twice.error().kind == listed_alone.error().kind, "the labels fail twice as once");
  }
  auto mapped_alone = tarvexin::sector_map(alone);
  auto mapped_twice = tarvexin::sector_map(twice);
  require(mapped_alone && mapped_twice && mapped_twice->images == 2, "both are mapped, of two images");
  mapped_twice->images = 1;
  require(report_svg(*mapped_twice, english_words) == report_svg(*mapped_alone, english_words),
          "the map of one image twice is its own");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argument_count, char*** argument_vector) {
  prepare_drive_a_target(argument_count, argument_vector, image_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ListingInput input = listing_input_of({data, size});
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < input.images.size(); ++i) {
    write_file(image_paths()[i], std::string(input.images[i].begin(), input.images[i].end()));
    paths.push_back(image_paths()[i]);
  }
  const tarvexin::OpenOptions options{
      .every_revolution = true,
      .diskette_types = input.diskette_2d_alone ? tarvexin::DisketteTypes::diskette_2d : tarvexin::DisketteTypes::every};
  const std::string_view pattern = input.names_with_t ? "T???????" : every_name;
  if (input.kind == ListingImages::one_twice) {
    const auto alone = tarvexin::open_images(paths, options);
    const auto twice = tarvexin::open_images({paths[0], paths[0]}, options);
    require(static_cast<bool>(alone) == static_cast<bool>(twice), "an image opens twice as it opens once");
    if (!alone) {
      require(twice.error().kind == tarvexin::ImagesError::Kind::image && twice.error().image == 0 &&
                  twice.error().error.kind == alone.error().error.kind,
              "the first image fails twice as once");
      return 0;
    }
    check_listing(*twice, pattern);
    check_given_twice(*alone, *twice, pattern);
    return 0;
  }
  const auto image = tarvexin::open_images(paths, options);
  if (!image) {
    const tarvexin::ImagesError& error = image.error();
    require(error.image < paths.size() &&
                (error.kind == tarvexin::ImagesError::Kind::image || (error.other > error.image && error.other < paths.size())),
            "the images that fail are among those given");
    return 0;
  }
  check_listing(*image, pattern);
  return 0;
}
