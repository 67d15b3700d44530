// The CPC DSK reader and writer at the level of the file: the bytes of each layout field by
// field, what the FDC status bits of a sector make of it, the data rate and recording mode of a
// track, and which files are its format at all.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "images/diskette_image.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites bytes in place and does not grow the vector, so the file must already reach offset
// plus the number of values. That is why the tests resize the file before putting anything past
// its first 100h bytes.
void put(Bytes& file, std::size_t offset, std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The text goes in without a terminating NUL, so whatever follows it keeps the value it had.
void put(Bytes& file, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

void fill(Bytes& file, std::size_t offset, std::size_t length, std::uint8_t value) {
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(offset), length, value);
}

// Reads with the default options, straight through the EDSK reader and not through the probe that
// tries the formats.
ImageReading read(const Bytes& file, Diskette& diskette) {
  MemoryByteSource source(file);
  return read_edsk_image(source, {}, diskette);
}

// Takes exactly the bytes the sector says it holds, so a comparison with an expected vector checks
// the length as well as the contents.
Bytes data_of(const Diskette& diskette, const DisketteSector& sector) {
  return sector_bytes(diskette, sector, sector.data_length);
}

// Cylinder 0 FM at 500 kbit/s with a deleted sector and one with a data error, cylinder 1 not
// formatted, cylinder 2 MFM at 250 kbit/s with one sector the image holds no data for.
Diskette small_diskette() {
  Diskette diskette;
  add_formatted_track(diskette, 0, 0, true, 0, 2);
  add_formatted_track(diskette, 2, 0, false, 1, 1);
  // The index counts the tracks added, not the cylinders: cylinder 1 was left out, so tracks[1]
  // below is cylinder 2.
  diskette.tracks[0].data_rate = 500;
  diskette.tracks[1].data_rate = 250;
  put_sector_bytes(diskette, 0, 0, 1, Bytes(128, 0x11));
  put_sector_bytes(diskette, 0, 0, 2, Bytes(128, 0x22));
  sector_at(diskette, 0, 0, 1).deleted_data = true;
  sector_at(diskette, 0, 0, 2).data_crc_error = true;
  // Only the mark is set; the 256 bytes the sector was formatted with stay in the record. The
  // extended layout writes none of them, the plain one writes them into the slot.
  sector_at(diskette, 2, 0, 1).data_unavailable = true;
  return diskette;
}

Bytes disc_information_block(std::string_view signature, std::uint8_t tracks, std::uint8_t sides) {
  Bytes file(0x100, 0);
  // Both signatures used here are 34 bytes long, so they end at 22h, just where the next field
  // begins.
  put(file, 0x00, signature);
  put(file, 0x22, "tarvexin");
  put(file, 0x30, {tracks, sides});
  return file;
}

// A track information block at offset at: the fields before the sector list.
void put_track_block(Bytes& file, std::size_t at, std::uint8_t cylinder, std::uint8_t rate, std::uint8_t mode,
                     std::uint8_t size_code, std::uint8_t sectors) {
  put(file, at, "Track-Info\r\n");
  // These eight bytes run from +10h to +17h, which puts the first sector entry at +18h, or 118h
  // for a block at 100h. The last two are the same in each block and must equal what the writer
  // puts there, as the files are compared byte for byte.
  put(file, at + 0x10, {cylinder, 0, rate, mode, size_code, sectors, 0x4E, 0xE5});
}

TEST(EdskImage, TheExtendedLayoutFieldByField) {
  Bytes file = disc_information_block("EXTENDED CPC DSK File\r\nDisk-Info\r\n", 3, 1);
  // An entry counts units of 100h bytes and includes the track's own block: 2 is the 100h block
  // plus two sectors of 128 bytes, 1 is a block with no data after it, and 0 takes no room in the
  // file.
  put(file, 0x34, {2, 0, 1});  // 200h, not formatted, 100h
  file.resize(0x400, 0);
  put_track_block(file, 0x100, 0, 2, 1, 0, 2);
  put(file, 0x118, {0, 0, 1, 0, 0x00, 0x40, 0x80, 0x00});  // C H R N, ST1 ST2, 128 bytes
  put(file, 0x120, {0, 0, 2, 0, 0x20, 0x20, 0x80, 0x00});
  fill(file, 0x200, 128, 0x11);
  fill(file, 0x280, 128, 0x22);
  // The block follows directly on cylinder 0, at 100h + 200h = 300h, because the unformatted
  // cylinder 1 occupies nothing.
  put_track_block(file, 0x300, 2, 1, 2, 1, 1);
  // Size code 1 stands for 256 bytes, but the stored length is 0: in this layout the length field,
  // not the size code, tells how much data follows.
  put(file, 0x318, {2, 0, 1, 1, 0x01, 0x01, 0x00, 0x00});  // no data bytes follow

  const Diskette diskette = small_diskette();
  // The bytes laid out by hand are both the writer's expected result and the reader's input, so an
  // error shared by writer and reader cannot cancel itself out.
  EXPECT_EQ(edsk_image(diskette), file);
  Diskette read_back;
  ASSERT_EQ(read(file, read_back).verdict, ImageVerdict::read);
  EXPECT_STREQ(read_back.format, "EDSK");
  EXPECT_STREQ(read_back.layout, "extended");
  // Two tracks and not three: a table entry of 0 gives no track at all, where the plain layout
  // gives one without sectors.
  ASSERT_EQ(read_back.tracks.size(), 2u);
  const DisketteTrack& fm = read_back.tracks[0];
  const DisketteTrack& mfm = read_back.tracks[1];
  EXPECT_EQ((std::vector<int>{fm.cylinder, fm.head, fm.data_rate, mfm.cylinder, mfm.head, mfm.data_rate}),
            (std::vector<int>{0, 0, 500, 2, 0, 250}));
  EXPECT_TRUE(fm.density_recorded && mfm.density_recorded);
  ASSERT_EQ(fm.sectors.size(), 2u);
  ASSERT_EQ(mfm.sectors.size(), 1u);
  const DisketteSector& deleted = fm.sectors[0];
  const DisketteSector& crc_error = fm.sectors[1];
  const DisketteSector& unavailable = mfm.sectors[0];
  EXPECT_EQ((std::vector<int>{deleted.id.record, crc_error.id.record, unavailable.id.cylinder, unavailable.id.size_code}),
            (std::vector<int>{1, 2, 2, 1}));
  EXPECT_TRUE(deleted.single_density && deleted.deleted_data && !deleted.data_crc_error && !deleted.data_unavailable);
  EXPECT_TRUE(crc_error.single_density && crc_error.data_crc_error && !crc_error.deleted_data);
  EXPECT_TRUE(!unavailable.single_density && unavailable.data_unavailable && !unavailable.data_crc_error);
  EXPECT_EQ(data_of(read_back, deleted), Bytes(128, 0x11));
  EXPECT_EQ(data_of(read_back, crc_error), Bytes(128, 0x22));
  EXPECT_EQ(unavailable.data_length, 0u);
}

TEST(EdskImage, ThePlainLayoutFieldByField) {
  Bytes file = disc_information_block("MV - CPCEMU Disk-File\r\nDisk-Info\r\n", 3, 1);
  // The size is little-endian and includes the 100h block, so the track of cylinder c starts at
  // 100h + c x 200h and the whole file is 100h + 3 x 200h = 700h bytes.
  put(file, 0x32, {0x00, 0x02});  // every track 200h bytes
  file.resize(0x700, 0);
  put_track_block(file, 0x100, 0, 0, 0, 0, 2);  // slots of 128 bytes
  put(file, 0x118, {0, 0, 1, 0, 0x00, 0x40, 0, 0});
  put(file, 0x120, {0, 0, 2, 0, 0x20, 0x20, 0, 0});
  fill(file, 0x200, 128, 0x11);
  fill(file, 0x280, 128, 0x22);
  // With one size for all tracks there is no way to leave one out, so cylinder 1 gets a block of
  // zero sectors and its 100h data bytes stay zero.
  put_track_block(file, 0x300, 1, 0, 0, 0, 0);  // every place has a block
  put_track_block(file, 0x500, 2, 0, 0, 1, 1);
  put(file, 0x518, {2, 0, 1, 1, 0x01, 0x01, 0, 0});
  fill(file, 0x600, 256, ebcdic_blank);  // the slot holds what the record holds

  EXPECT_EQ(edsk_image(small_diskette(), {.plain = true}), file);
  Diskette read_back;
  ASSERT_EQ(read(file, read_back).verdict, ImageVerdict::read);
  EXPECT_STREQ(read_back.format, "EDSK");
  EXPECT_STREQ(read_back.layout, "plain");
  ASSERT_EQ(read_back.tracks.size(), 3u);
  for (const DisketteTrack& track : read_back.tracks) {
    SCOPED_TRACE(track.cylinder);
    EXPECT_EQ(track.data_rate, data_rate_not_recorded);
    EXPECT_FALSE(track.density_recorded);
  }
  EXPECT_TRUE(read_back.tracks[1].sectors.empty());
  const DisketteSector& crc_error = read_back.tracks[0].sectors.at(1);
  // The sector was written as FM, but with no recording mode in this layout it reads back as not
  // single density.
  EXPECT_TRUE(crc_error.data_crc_error && !crc_error.single_density);
  EXPECT_EQ(data_of(read_back, crc_error), Bytes(128, 0x22));
  // The slot does hold 256 bytes here, so the status bits alone make the data unavailable.
  EXPECT_TRUE(read_back.tracks[2].sectors.at(0).data_unavailable);
}

// A one-sector track of cylinder 0, head 0, its sector entry at 118h.
Bytes one_sector_image(bool plain) {
  Diskette diskette;
  add_formatted_track(diskette, 0, 0, false, 1, 1);
  return edsk_image(diskette, {.plain = plain});
}

TEST(EdskImage, TheStatusBitsOfASectorAreItsMarksAndFaults) {
  struct Row {
    const char* what;
    std::uint8_t st1, st2;
    bool unavailable, crc_error, deleted;
  };
  // The two bytes have to be judged together. ST1 20h with ST2 20h is an error in the data, which
  // is still there to read; ST1 20h alone puts the error in the ID field, and the data counts as
  // unavailable. The control mark is independent of both: ST2 60h is 40h + 20h, deleted and with a
  // CRC error.
  const Row table[] = {
      {"no bit", 0x00, 0x00, false, false, false},
      {"no address mark", 0x01, 0x00, true, false, false},
      {"no data address mark", 0x01, 0x01, true, false, false},
      {"no data address mark, in ST2 alone", 0x00, 0x01, true, false, false},
      {"no data: the sector was not found", 0x04, 0x00, true, false, false},
      {"a CRC error in the data field", 0x20, 0x20, false, true, false},
      {"a CRC error in the data field, in ST2 alone", 0x00, 0x20, false, true, false},
      {"a CRC error in the ID field", 0x20, 0x00, true, false, false},
      {"an overrun: bytes were lost", 0x10, 0x00, false, true, false},
      {"the control mark", 0x00, 0x40, false, false, true},
      {"the control mark with a data error", 0x20, 0x60, false, true, true},
      {"the control mark without a data mark", 0x01, 0x41, true, false, true},
      {"end of cylinder, not writable", 0x82, 0x00, false, false, false},
      {"wrong and bad cylinder, the scan bits", 0x00, 0x1E, false, false, false},
      {"the bits no controller sets", 0x48, 0x80, false, false, false},
  };
  for (bool plain : {false, true}) {
    for (const Row& row : table) {
      SCOPED_TRACE(::testing::Message() << row.what << (plain ? ", plain" : ", extended"));
      Bytes file = one_sector_image(plain);
      // C, H, R and N take the first four bytes of the entry, so ST1 is at 11Ch and ST2 at 11Dh in
      // both layouts.
      put(file, 0x118 + 4, {row.st1, row.st2});
      Diskette diskette;
      // A faulty sector does not make the file broken: each row must still read, with the fault
      // recorded on the sector.
      ASSERT_EQ(read(file, diskette).verdict, ImageVerdict::read);
      const DisketteSector& sector = diskette.tracks.at(0).sectors.at(0);
      EXPECT_EQ(sector.data_unavailable, row.unavailable);
      EXPECT_EQ(sector.data_crc_error, row.crc_error);
      EXPECT_EQ(sector.deleted_data, row.deleted);
    }
  }
}

TEST(EdskImage, TheDataRateAndRecordingModeOfATrack) {
  struct Row {
    bool plain;
    std::uint8_t rate, mode;
    int data_rate;
    bool density_recorded, single_density;
  };
  // Rate and mode are independent, and either may be 0 for not recorded. Mode 1 is FM and 2 is
  // MFM; without a mode the sector falls back to not single density.
  const Row table[] = {
      {false, 0, 0, data_rate_not_recorded, false, false},
      {false, 1, 1, 250, true, true},  // 1 is 250 or 300 kbit/s: taken for 250
      {false, 2, 2, 500, true, false},
      {false, 3, 2, 1000, true, false},
      {false, 2, 0, 500, false, false},
      {false, 0, 1, data_rate_not_recorded, true, true},
      {true, 2, 1, data_rate_not_recorded, false, false},  // the plain layout has neither field
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << (row.plain ? "plain" : "extended") << ", rate " << int{row.rate} << ", mode "
                                      << int{row.mode});
    Bytes file = one_sector_image(row.plain);
    // The block starts at 100h, so its rate is at 112h and its mode at 113h; overwriting them
    // leaves the rest of the image as the writer made it.
    put(file, 0x112, {row.rate, row.mode});
    Diskette diskette;
    ASSERT_EQ(read(file, diskette).verdict, ImageVerdict::read);
    const DisketteTrack& track = diskette.tracks.at(0);
    EXPECT_EQ(track.data_rate, row.data_rate);
    EXPECT_EQ(track.density_recorded, row.density_recorded);
    EXPECT_EQ(track.sectors.at(0).single_density, row.single_density);
  }
}

// The order of the tracks gives their places; the cylinder and side bytes of a block are not read.
TEST(EdskImage, ATrackHasThePlaceOfItsTableEntry) {
  Diskette diskette;
  add_formatted_track(diskette, 0, 0, false, 1, 1);
  add_formatted_track(diskette, 1, 1, false, 1, 1);
  Bytes file = edsk_image(diskette);
  // After 2 cylinders, 2 sides and two zero bytes come the entries in the order 0/0, 0/1, 1/0,
  // 1/1. Track 1/1 is entry 1 x 2 + 1 = 3, and its 2 is a block plus 256 bytes of data.
  ASSERT_EQ(Bytes(file.begin() + 0x30, file.begin() + 0x38), (Bytes{2, 2, 0, 0, 2, 0, 0, 2}));
  // The second block lies at 100h + 200h = 300h, as the empty entries take no room. It now claims
  // cylinder 7, side 0, yet must read back as 1/1.
  put(file, 0x300 + 0x10, {7, 0});
  Diskette read_back;
  ASSERT_EQ(read(file, read_back).verdict, ImageVerdict::read);
  ASSERT_EQ(read_back.tracks.size(), 2u);
  EXPECT_EQ((std::vector<int>{read_back.tracks[0].cylinder, read_back.tracks[0].head, read_back.tracks[1].cylinder,
                              read_back.tracks[1].head}),
            (std::vector<int>{0, 0, 1, 1}));
}

TEST(EdskImage, OtherFilesAreNotItsFormatAndTheProbeFindsIt) {
  const Diskette diskette = formatted_exchange_diskette(256, 2);
  Bytes lower_case = edsk_image(diskette);
  // Changes only the case of the first eight letters, so the signature has to match exactly.
  put(lower_case, 0, "extended");
  // A true beginning of the plain signature, but the file ends inside it: too short to decide must
  // mean another format, not a broken file.
  const std::string_view near = "MV - CP";
  const Bytes others[] = {Bytes{}, Bytes(near.begin(), near.end()), lower_case, Bytes(4096, 0)};
  for (const Bytes& file : others) {
    Diskette read_back;
    EXPECT_EQ(read(file, read_back).verdict, ImageVerdict::not_this_format);
  }
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain);
    const Bytes file = edsk_image(diskette, {.plain = plain});
    MemoryByteSource source(file);
    Diskette read_back;
    // Goes through the general reader this time, so the format name below shows which reader
    // accepted the file.
    EXPECT_EQ(read_diskette_image(source, {}, read_back).verdict, ImageVerdict::read);
    EXPECT_STREQ(read_back.format, "EDSK");
  }
}

}  // namespace
