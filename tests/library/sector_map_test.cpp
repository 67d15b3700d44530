// The sector map: every track of the type in record order with how each sector reads, the label
// cylinders and the extents of the labels; a diskette without labels as its image holds it; the
// flux tracks' rates and revolutions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tarvexin/tarvexin.h"
#include "tests/support/conversion_run.h"
#include "tests/support/temporary_directory.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"
#include "tools/sample_diskette.h"

namespace {

using State = tarvexin::SectorState;
using Place = std::tuple<int, int, int>;  // cylinder, head, record

DataSetLabelFields with_end(DataSetLabelFields fields, std::string extent_end) {
  fields.extent_end = std::move(extent_end);
  return fields;
}

// Four cylinders of 256-byte sectors; two data sets on cylinder 1, the second running on into
// head 1, and a label whose extent lies past the image.
DisketteDescription two_data_sets(std::string extension_count = " ") {
  DisketteDescription description;
  description.cylinders = 4;
  description.extension_count = extension_count;
  const int first = extension_count == " " ? 1 : 2;
  const std::string on = "0" + std::to_string(first);
  description.data_sets = {
      {label_slot(0), with_end(data_set_fields("FIRST", "00256", "0080", on + "001", on + "011"), on + "012"), {}},
      {label_slot(1), with_end(data_set_fields("SECOND", "00256", "0080", on + "013", on + "105"), on + "110"), {}},
      {label_slot(2), with_end(data_set_fields("FARAWAY", "00256", "0080", "06001", "06003"), "06026"), {}},
  };
  return description;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::map<Place, State> states_of(const tarvexin::SectorMap& map) {
  std::map<Place, State> states;
  for (const tarvexin::MappedTrack& track : map.tracks)
    for (const tarvexin::MappedSector& sector : track.sectors)
      states[{track.cylinder, track.head, sector.record}] = sector.state;
  return states;
}

tarvexin::SectorMap map_of(const Diskette& diskette, ImageFormat format, const tarvexin::OpenOptions& options = {}) {
  const auto image = tarvexin::open_image(image_of(diskette, format), "map.img", options);
  EXPECT_TRUE(image);
  auto map = tarvexin::sector_map(*image);
  EXPECT_TRUE(map);
  return *map;
}

TEST(SectorMap, EveryTrackOfTheTypeInRecordOrderWithHowEachSectorReads) {
  Diskette diskette = build_diskette(two_data_sets());
  sector_at(diskette, 1, 0, 3).deleted_data = true;
  sector_at(diskette, 1, 0, 6).data_crc_error = true;
  sector_at(diskette, 1, 0, 7).data_crc_error = true;
  sector_at(diskette, 1, 0, 7).deleted_data = true;
  sector_at(diskette, 1, 0, 9).data_unavailable = true;
  remove_sector(diskette, 1, 1, 2);
  remove_track(diskette, 3, 1);
  const tarvexin::SectorMap map = map_of(diskette, ImageFormat::imd);

  EXPECT_TRUE(map.labelled);
  EXPECT_EQ(map.label_cylinders, 1);
  // The image's four cylinders, and on to cylinder 6 where the last extent lies.
  ASSERT_EQ(map.tracks.size(), 7u * 2);
  const std::map<Place, State> damage = {
      {{1, 0, 3}, State::deleted},   {{1, 0, 6}, State::crc_error}, {{1, 0, 7}, State::crc_error},
      {{1, 0, 9}, State::unreadable}, {{1, 1, 2}, State::missing},
  };
  for (std::size_t t = 0; t < map.tracks.size(); ++t) {
    const tarvexin::MappedTrack& track = map.tracks[t];
    EXPECT_EQ(track.cylinder, static_cast<int>(t / 2));
    EXPECT_EQ(track.head, static_cast<int>(t % 2));
    EXPECT_EQ(track.single_density, t == 0);
    EXPECT_EQ(track.sector_size, t == 0 ? 128 : 256);
    EXPECT_EQ(track.revolutions, 0);
    ASSERT_EQ(track.sectors.size(), 26u);
    const bool absent = track.cylinder > 3 || (track.cylinder == 3 && track.head == 1);
    for (std::size_t s = 0; s < track.sectors.size(); ++s) {
      const tarvexin::MappedSector& sector = track.sectors[s];
      EXPECT_EQ(sector.record, static_cast<int>(s + 1));
      EXPECT_EQ(sector.source, 0u);
      const auto damaged = damage.find({track.cylinder, track.head, sector.record});
      const State expected = absent ? State::missing : damaged != damage.end() ? damaged->second : State::good;
      EXPECT_EQ(sector.state, expected) << track.cylinder << "/" << track.head << "/" << sector.record;
    }
  }

  ASSERT_EQ(map.data_sets.size(), 3u);
  const struct {
    const char* name;
    int label_record, half, first, last;
  } extents[] = {{"FIRST", 8, 0, 1001, 1012}, {"SECOND", 9, 0, 1013, 1110}, {"FARAWAY", 10, 0, 6001, 6026}};
  for (std::size_t d = 0; d < map.data_sets.size(); ++d) {
    const tarvexin::MappedExtent& extent = map.data_sets[d];
    EXPECT_EQ(extent.name, extents[d].name);
    EXPECT_EQ(extent.label_sector.number, extents[d].label_record);
    EXPECT_EQ(extent.half, extents[d].half);
    EXPECT_EQ(extent.first.number, extents[d].first);
    EXPECT_EQ(extent.last.number, extents[d].last);
    EXPECT_EQ(extent.last.cylinder * 1000 + extent.last.head * 100 + extent.last.record, extents[d].last);
  }
}

// The sectors of each data set's reads, as the map has them, make the listing's counts.
TEST(SectorMap, ADataSetsSectorsOnTheMapAreTheListingsCounts) {
  Diskette diskette = build_diskette(two_data_sets());
  sector_at(diskette, 1, 0, 4).deleted_data = true;
  sector_at(diskette, 1, 0, 14).data_crc_error = true;
  sector_at(diskette, 1, 0, 20).data_unavailable = true;
  remove_sector(diskette, 1, 1, 1);
  const auto image = tarvexin::open_image(image_of(diskette, ImageFormat::imd), "counts.imd");
  ASSERT_TRUE(image);
  const auto listing = tarvexin::list(*image);
  const auto map = tarvexin::sector_map(*image);
  ASSERT_TRUE(listing && map);
  const std::map<Place, State> states = states_of(*map);
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets) {
    if (data_set.name == "FARAWAY") continue;  // beyond the image: no sector of it reads
    std::map<State, std::int64_t> counted;
    const int first = std::stoi(data_set.extent_begin), end = std::stoi(data_set.end_of_data);
    for (const auto& [place, state] : states) {
      const int number = std::get<0>(place) * 1000 + std::get<1>(place) * 100 + std::get<2>(place);
      if (number >= first && number < end) ++counted[state];
    }
    const tarvexin::SectorCounts& sectors = data_set.sectors;
    EXPECT_EQ(counted[State::good] + counted[State::conflict], sectors.good) << data_set.name;
    EXPECT_EQ(counted[State::deleted], sectors.deleted) << data_set.name;
    EXPECT_EQ(counted[State::crc_error], sectors.crc_error) << data_set.name;
    EXPECT_EQ(counted[State::unreadable], sectors.unreadable) << data_set.name;
    EXPECT_EQ(counted[State::missing], sectors.missing) << data_set.name;
    EXPECT_GT(sectors.total, sectors.good) << data_set.name;  // each holds damage
  }
}

// Two reads of one worn diskette: each sector from the first image with a good copy, the CRC
// error both hold, good copies that differ a conflict; with the labels of neither readable, each
// track as the images hold it, from the same images.
TEST(SectorMap, OfSeveralImagesEachSectorComesFromTheImageThatReadsIt) {
  TemporaryDirectory folder;
  std::vector<std::string> paths;
  for (const int read : {1, 2}) {
    Diskette diskette = worn_sample_diskette(read);
    paths.push_back(folder / ("read-" + std::to_string(read) + ".imd"));
    write_file(paths.back(), as_text(image_of(diskette, ImageFormat::imd)));
    remove_sector(diskette, 0, 0, 7);
    paths.push_back(folder / ("unlabelled-" + std::to_string(read) + ".imd"));
    write_file(paths.back(), as_text(image_of(diskette, ImageFormat::imd)));
  }
  const auto expected = [](const Place& place) -> std::pair<State, std::size_t> {
    const auto [cylinder, head, record] = place;
    if (cylinder == 41 && head == 0) return {State::missing, 0};
    if (place == Place{1, 0, 20}) return {State::missing, 0};
    if (place == Place{1, 1, 8}) return {State::crc_error, 0};
    if (place == Place{2, 0, 14}) return {State::deleted, 0};
    if (place == Place{1, 1, 20}) return {State::conflict, 0};
    if (place == Place{1, 0, 5} || place == Place{2, 0, 10} || (cylinder == 40 && head == 1)) return {State::good, 1};
    return {State::good, 0};
  };
  for (const bool labelled : {true, false}) {
    SCOPED_TRACE(labelled ? "labelled" : "unlabelled");
    const auto image = tarvexin::open_images({paths[labelled ? 0 : 1], paths[labelled ? 2 : 3]});
    ASSERT_TRUE(image);
    const auto map = tarvexin::sector_map(*image);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->labelled, labelled);
    EXPECT_EQ(map->images, 2u);
    // Neither image holds track 41/0: without labels nothing says it should be there.
    ASSERT_EQ(map->tracks.size(), labelled ? 77u * 2 : 77u * 2 - 1);
    std::size_t cells = 0;
    for (const tarvexin::MappedTrack& track : map->tracks)
      for (const tarvexin::MappedSector& sector : track.sectors) {
        const Place place{track.cylinder, track.head, sector.record};
        // Without labels the records neither image holds are not there.
        if (!labelled && (place == Place{0, 0, 7} || place == Place{1, 0, 20})) ADD_FAILURE() << "no such sector";
        const auto [state, source] = expected(place);
        EXPECT_EQ(sector.state, state) << track.cylinder << "/" << track.head << "/" << sector.record;
        EXPECT_EQ(sector.source, source) << track.cylinder << "/" << track.head << "/" << sector.record;
        ++cells;
      }
    EXPECT_EQ(cells, labelled ? 77u * 2 * 26 : (77u * 2 - 1) * 26 - 2);
  }
}

TEST(SectorMap, LabelExtensionCylindersBelongToTheLabelArea) {
  const tarvexin::SectorMap map = map_of(build_diskette(two_data_sets("1")), ImageFormat::imd);
  EXPECT_EQ(map.label_cylinders, 2);
  ASSERT_EQ(map.data_sets.size(), 3u);
  EXPECT_EQ(map.data_sets[0].first.number, 2001);
}

// Without a volume label to read, the map holds each track's records as the image holds them,
// each R once, in order, and no label area.
TEST(SectorMap, ADisketteWithoutLabelsIsMappedAsItsImageHoldsIt) {
  Diskette diskette = build_diskette(two_data_sets());
  remove_sector(diskette, 0, 0, 7);
  put_image_faults(diskette);
  DisketteTrack& track = diskette.tracks[2];  // cylinder 1, head 0: records 1 to 26
  std::swap(track.sectors[0], track.sectors[25]);
  const tarvexin::SectorMap map = map_of(diskette, ImageFormat::imd);

  EXPECT_FALSE(map.labelled);
  EXPECT_EQ(map.label_cylinders, 0);
  EXPECT_TRUE(map.data_sets.empty());
  ASSERT_EQ(map.tracks.size(), 4u * 2);
  EXPECT_EQ(map.tracks[0].sectors.size(), 25u);  // the volume label's record is gone
  EXPECT_EQ(map.tracks[0].sectors[6].record, 8);
  EXPECT_TRUE(map.tracks[0].single_density);
  EXPECT_EQ(map.tracks[0].sector_size, 128);
  const tarvexin::MappedTrack& faults = map.tracks[2];
  ASSERT_EQ(faults.sectors.size(), 26u);
  const State expected[] = {State::deleted, State::crc_error, State::unreadable, State::crc_error, State::good};
  for (std::size_t s = 0; s < faults.sectors.size(); ++s) {
    EXPECT_EQ(faults.sectors[s].record, static_cast<int>(s + 1));
    EXPECT_EQ(faults.sectors[s].state, expected[std::min<std::size_t>(s, 4)]) << s + 1;
  }
  EXPECT_TRUE(map.tracks[5].sectors.empty());  // cylinder 2 head 1 holds none
}

// A flux image's tracks carry the rate they were decoded at and how many revolutions it took; a
// sector whose good readings differ is a conflict.
TEST(SectorMap, FluxTracksTellTheirRateAndRevolutionsAndConflicts) {
  const Diskette diskette = build_diskette(two_data_sets());
  FluxWriting writing;
  writing.revolutions = 3;
  writing.conflicting = {{1, 1, 4}};
  const auto image = tarvexin::open_image(scp_image(diskette, writing), "map.scp", {.every_revolution = true});
  ASSERT_TRUE(image);
  const auto every = tarvexin::sector_map(*image);
  ASSERT_TRUE(every);
  const auto quick_image = tarvexin::open_image(scp_image(diskette, writing), "map.scp");
  ASSERT_TRUE(quick_image);
  const auto quick = tarvexin::sector_map(*quick_image);
  ASSERT_TRUE(quick);
  ASSERT_EQ(every->tracks.size(), quick->tracks.size());
  for (std::size_t t = 0; t < every->tracks.size(); ++t) {
    const tarvexin::MappedTrack& track = every->tracks[t];
    if (track.cylinder > 3) break;
    EXPECT_EQ(track.revolutions, 3) << t;
    EXPECT_EQ(track.data_rate, 500) << t;
    // Two revolutions read whole show every sector of a sound track.
    EXPECT_EQ(quick->tracks[t].revolutions, 2) << t;
  }
  EXPECT_EQ(states_of(*every).at({1, 1, 4}), State::conflict);
  EXPECT_EQ(states_of(*every).at({1, 1, 5}), State::good);
}

TEST(SectorMap, AStopComesBackAsAnError) {
  const auto image = tarvexin::open_image(image_of(build_diskette(two_data_sets()), ImageFormat::imd), "stop.imd");
  ASSERT_TRUE(image);
  const std::atomic<bool> stop{true};
  const auto stopped = tarvexin::sector_map(*image, &stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, tarvexin::Error::Kind::stopped);
}

// The names a reader of the JSON and the map's attributes goes by.
TEST(SectorMap, TheStatesHaveTheirNamesOfTheJson) {
  const std::pair<State, const char*> names[] = {
      {State::good, "good"},         {State::deleted, "deleted"}, {State::crc_error, "crc_error"},
      {State::unreadable, "unreadable"}, {State::missing, "missing"}, {State::conflict, "conflict"},
  };
  for (const auto& [state, name] : names) EXPECT_STREQ(tarvexin::sector_state_name(state), name);
}

}  // namespace
