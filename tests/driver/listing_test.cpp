// The listing end to end through the built program: the sample diskette and a damaged one in
// each image format that keeps marks, as text (exact bytes) and as JSON read back strictly; the
// pattern, the failures that leave standard output empty, and the console's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "tests/support/conversion_run.h"
#include "tests/support/json_value.h"
#include "tests/support/transcode.h"
#include "tools/diskette_image_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/sample_diskette.h"

namespace {


// Takes the label by value and returns the changed copy, so it can wrap a data_set_fields call
// inside the table below. The three marks come out together as BPM in the Flags column and as
// three true members in the JSON. The extent end is set as well, to 01010, so that one row of the
// listing has a filled End column while the others leave it blank.
DataSetLabelFields flagged(DataSetLabelFields label) {
  label.bypass = "B";
  label.write_protect = "P";
  label.multivolume = "L";
  label.extent_end = "01010";
  return label;
}

// Held as Shift_JIS bytes, one byte a character, because the default console listing is compared
// byte for byte. The four characters therefore take four columns and need four blanks to reach the
// Label column. The JSON test spells the same name in UTF-8 instead.
const std::string katakana_name = "ﾌﾗｸﾞ"_sjis;

// Eight cylinders of 256-byte sectors, every fault an image records somewhere in an extent, and
// labels the conversion passes over or refuses.
std::vector<DataSetOnDiskette> damaged_data_sets() {
  // An address reads as two digits of cylinder, one of head and two of record, and the end of data
  // is the first sector not used: GOOD runs from 01001 up to 01003, so it has two sectors. A
  // 256-byte block holds three whole records of 80, which makes six records. Slots 0 to 18 fill
  // records 8 to 26 of head 0, so slots 19 and 20 are the two halves of record 1 on head 1. The
  // JSON test pairs these rows with its own by index, so both lists must keep one order.
  return {
      {label_slot(0), data_set_fields("GOOD", "00256", "0080", "01001", "01003", "", "910315"), {}},
      {label_slot(1), data_set_fields("DELETED", "00256", "0080", "01003", "01005"), {}},
      {label_slot(2), data_set_fields("CRCS", "00256", "0080", "01005", "01008", "", "910231"), {}},  // no 31 February
      {label_slot(3), data_set_fields("MISSING", "00512", "0080", "01008", "01010"), {}},
      {label_slot(4), data_set_fields("EMPTY", "00256", "0080", "01010", "01010"), {}},
      {label_slot(5), data_set_fields("NOLEN", "", "", "01010", "01011"), {}},
      {label_slot(6), data_set_fields("NEG", "-0256", "0080", "01010", "01011"), {}},
      {label_slot(7), data_set_fields("OFFDISK", "00256", "0080", "09001", "09003"), {}},
      {label_slot(8), data_set_fields("HUGEREC", "40000", "", "01010", "01011"), {}},
      {label_slot(9), flagged(data_set_fields(katakana_name, "00080", "0080", "01010", "01011", "", "991231")), {}},
      {label_slot(10), data_set_fields("\x1b[2J", "00080", "0080", "01011", "01012", "", "000229"), {}},
      {label_slot(19), data_set_fields("HALF0", "00080", "0080", "01011", "01012"), {}},
      {label_slot(20), data_set_fields("HALF1", "00080", "0080", "01011", "01012"), {}},
  };
}

// The faults are put on after the build, in cylinder 1 where the extents lie, so the labels
// themselves stay readable. The image has cylinders 0 to 7, which is why OFFDISK at cylinder 9
// needs no fault of its own: its two sectors are simply not there.
Diskette damaged_diskette() {
  DisketteDescription description;
  description.data_sets = damaged_data_sets();
  Diskette diskette = build_diskette(description);
  put_sector_bytes(diskette, 0, 0, 7, ebcdic_bytes("ACME CORP"), 37);  // the owner
  // The second sector of the DELETED extent stays unmarked, so that data set counts one good and
  // one deleted. A deleted mark alone is no damage: the row shows no damaged records and no bad
  // address.
  sector_at(diskette, 1, 0, 3).deleted_data = true;
  sector_at(diskette, 1, 0, 6).data_crc_error = true;
  sector_at(diskette, 1, 0, 7).data_crc_error = true;
  // Sector 7 now has both a CRC error and a deleted mark. It must count once, as a CRC error, so
  // CRCS lists two CRC errors and no deleted sector, and the kinds still add up to its three
  // sectors.
  sector_at(diskette, 1, 0, 7).deleted_data = true;
  // MISSING has one block of 512 bytes over sectors 8 and 9. Taking out the second leaves half a
  // block, which tests that the damage is counted by record and not by block.
  remove_sector(diskette, 1, 0, 9);
  // The sector is still in the image but its data is not, so it counts as unreadable, apart from
  // the removed sector 9, which counts as missing.
  sector_at(diskette, 1, 0, 10).data_unavailable = true;
  return diskette;
}

// Each test gets a fresh fixture and so a folder of its own. Images are written into that folder
// and the program is run with it as its directory, so a bare file name serves as the argument and
// turns up unchanged in the expected text.
class Listing : public ::testing::Test {
 protected:
  // Returns the name as given, not the full path, since the listing prints the image as it was
  // named on the command line. A second call with the same name replaces the image, which the
  // loops over formats rely on.
  std::string write_image(const std::string& name, const std::vector<std::uint8_t>& image) {
    // The string is built from the iterator range, so zero bytes in the image are kept; a
    // conversion through a C string would stop at the first one.
    write_file(folder / name, std::string(image.begin(), image.end()));
    return name;
  }
  ProgramRun run(const std::vector<std::string>& arguments, const Environment& environment = {}) {
    return run_tarvexin(arguments, environment, folder.path());
  }
  TemporaryDirectory folder;
};


// Each data set's code as AUTO finds it: its own, and the binary one BINARY.
const std::string sample_table =
    "Name     Label   RecLen BlkLen Begin End   EOD   Blocks Records Dmg Code          Created    Flags Good Del CRC Miss Unr Conf Bad at Verdict\n"
    "JEFTEXT  00008.0     80    800 01001 01012 01013      3      30   - JEF 1.00      1991-03-15 ---     12   0   0    0   0    0 -      convert\n"
    "KEISTEXT 00009.0     80   2000 01013 01102 01103      2      40   - KEIS 1.00     1992-04-01 ---     16   0   0    0   0    0 -      convert\n"
    "EJSETEXT 00010.0    120   1200 01103 01117 01118      3      25   - EJSE 1.00     1993-05-20 ---     15   0   0    0   0    0 -      convert\n"
    "INTTEXT  00011.0    128   1024 01118 02003 02004      3      20   - INTERNAL 1.00 1995-01-01 ---     12   0   0    0   0    0 -      convert\n"
    "BINDATA  00012.0     32    256 02004 02016 02017     13     100   - BINARY 1.00   1988-02-29 ---     13   0   0    0   0    0 -      convert\n"
    "Total                                                24     215                                      68   0   0    0   0    0        5 data sets: 5 convert, 0 pass, 0 refuse\n";

// Of a Diskette 2D of 256-byte data sectors: the sample's 77 cylinders, or the damaged one's 8.
std::string header(const std::string& image, const std::string& volume, const std::string& owner,
                   int cylinders = 8) {
  // An empty volume or owner must leave the bare heading with no blanks after it, because the text
  // is compared exactly. The density, sector count and sector size are fixed here, so the function
  // fits only diskettes of this one type.
  return "Image:    " + image + "\n" + (volume.empty() ? "Volume:\n" : "Volume:   " + volume + "\n") +
         (owner.empty() ? "Owner:\n" : "Owner:    " + owner + "\n") +
         "Type:     Diskette 2D, 2 sides, data tracks MFM 26 x 256, " + std::to_string(cylinders) +
         " cylinders in the image\n"
         "Sectors:  256 bytes a data sector, 0 label extension cylinders\n\n";
}

// The image has the same name in each pass, so the format shown in the first line can come only
// from the contents. The raw layouts can be held to the same table because the sample has no
// deleted or damaged sector whose mark they could lose: the 68 sectors are all good. The
// compressed IMD image must be indistinguishable from the plain one.
TEST_F(Listing, TheSampleDisketteListsTheSameInEveryFormat) {
  const Diskette sample = sample_diskette(256);
  const struct {
    std::vector<std::uint8_t> image;
    const char* format;
  } rows[] = {
      {imd_image(sample), "IMD"},
      {imd_image(sample, {.compress = true}), "IMD"},
      {d88_image(sample), "D88"},
      {raw_image(sample, RawLayout::compact), "raw, IBM mixed, compact"},
      {raw_image(sample, RawLayout::padded), "raw, IBM mixed, padded"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    const std::string image = write_image("sample.img", row.image);
    const ProgramRun listing = run({"--list", "-i", image});
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_EQ(listing.standard_error, "");
    // The sample has neither a volume identifier nor an owner, so both headings stand alone.
    EXPECT_EQ(listing.standard_output, header(image + " (" + row.format + ")", "", "", 77) + sample_table);
  }
}

// Dmg counts the records a salvaging conversion writes damaged: MISSING's fourth record lies over
// both of its sectors, the second of which is not there.
const std::string damaged_table =
    "Name    Label   RecLen BlkLen Begin End   EOD   Blocks Records Dmg Code    Created    Flags Good Del CRC Miss Unr Conf Bad at Verdict\n"
    "GOOD    00008.0     80    256 01001       01003      2       6   - JEF tie 1991-03-15 ---      2   0   0    0   0    0 -      convert\n"
    "DELETED 00009.0     80    256 01003       01005      2       6   - JEF tie            ---      1   1   0    0   0    0 -      convert\n"
    "CRCS    00010.0     80    256 01005       01008      3       9  *6 JEF tie            ---      1   0   2    0   0    0 01006  convert\n"
    "MISSING 00011.0     80    512 01008       01010      1       6  *3 JEF tie            ---      1   0   0    1   0    0 01009  convert\n"
    "EMPTY   00012.0     80    256 01010       01010      0       0   - JEF tie            ---      0   0   0    0   0    0 -      convert\n"
    "NOLEN   00013.0      0      0 01010       01011      0       0   - -                  ---      0   0   0    0   0    0 -      pass: no block or record length\n"
    "NEG     00014.0     80   -256 01010       01011      0       0   - -                  ---      0   0   0    0   0    0 -      refuse: a negative length field\n"
    "OFFDISK 00015.0     80    256 09001       09003      2       6  *6 JEF tie            ---      0   0   0    2   0    0 09001  convert\n"
    "HUGEREC 00016.0      0  40000 01010       01011      0       0   - -                  ---      0   0   0    0   0    0 -      refuse: no record length, block over 32767\n" +
    katakana_name +
    "    00017.0     80     80 01010 01010 01011      1       1  *1 JEF tie 1999-12-31 BPM      0   0   0    0   1    0 01010  convert\n"
    "^[[2J   00018.0     80     80 01011       01012      1       1   - JEF tie 2000-02-29 ---      1   0   0    0   0    0 -      convert\n"
    "HALF0   00101.0     80     80 01011       01012      1       1   - JEF tie            ---      1   0   0    0   0    0 -      convert\n"
    "HALF1   00101.1     80     80 01011       01012      1       1   - JEF tie            ---      1   0   0    0   0    0 -      convert\n"
    "Total                                               14      37                                 8   1   2    3   1    0        13 data sets: 10 convert, 1 pass, 2 refuse\n";

// IMD and D88 keep the marks and faults of every sector, so both list the same.
TEST_F(Listing, ADamagedDisketteCountsEverySectorItsConversionWouldRead) {
  const Diskette damaged = damaged_diskette();
  // Class template deduction turns the literals into plain pointers, so both pairs have one type
  // and can stand in a braced list.
  for (const auto& [image, format] : {std::pair{imd_image(damaged), "IMD"}, std::pair{d88_image(damaged), "D88"}}) {
    SCOPED_TRACE(format);
    write_image("damaged.img", image);
    const ProgramRun listing = run({"-l", "-i", "damaged.img"});
    EXPECT_EQ(listing.exit_code, 0);
    EXPECT_EQ(listing.standard_error, "");
    // One table serves both formats; only the format name in the first line differs. The header's
    // default of 8 cylinders is the size of the damaged diskette.
    EXPECT_EQ(listing.standard_output,
              header(std::string("damaged.img (") + format + ")", "TARVEX", "ACME CORP") + damaged_table);
  }
}

// Gives two upper-case digits a byte with no separator, as the raw labels stand in the JSON: 0x0A
// becomes 0A, so the text is twice as long as the bytes.
std::string hex_of(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  // Two digits and the terminating zero that snprintf writes.
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    hex += digits;
  }
  return hex;
}

// What the JSON says of one data set.
struct JsonRow {
  std::string name;
  // The label's own place, not the extent's. The half tells apart two labels in one sector: HALF0
  // and HALF1 share cylinder 0, head 1, record 1.
  int cylinder, head, record, half;
  const char* verdict;
  const char* reason;  // nullptr: null
  std::int64_t blocks, records;
  // The five kinds add up to the total, since a sector counts under one kind even when it has two
  // marks. There is no field for conflicts, because expect_sectors wants zero for each row.
  std::int64_t total, good, deleted, crc_error, missing, unreadable;
  const char* first_bad;  // nullptr: null
  const char* created;    // nullptr: null
  // One value is enough for the three members because flagged sets all of them and the other rows
  // set none.
  bool flags;             // bypass, write protect and multivolume
  const char* damaged;    // the damaged records, as ranges_text writes them
  const char* sources;    // the sectors' sources, as sources_text writes them
};

void expect_sectors(const JsonValue& sectors, std::int64_t total, std::int64_t good, std::int64_t deleted,
                    std::int64_t crc_error, std::int64_t missing, std::int64_t unreadable) {
  // The vectors are compared in order, so this fails on an added, lost, renamed or moved member,
  // which the value checks below might let pass.
  EXPECT_EQ(sectors.names(),
            (std::vector<std::string>{"total", "good", "deleted", "crc_error", "missing", "unreadable", "conflict"}));
  EXPECT_EQ(sectors["total"].number, total);
  EXPECT_EQ(sectors["good"].number, good);
  EXPECT_EQ(sectors["deleted"].number, deleted);
  EXPECT_EQ(sectors["crc_error"].number, crc_error);
  EXPECT_EQ(sectors["missing"].number, missing);
  EXPECT_EQ(sectors["unreadable"].number, unreadable);
  EXPECT_EQ(sectors["conflict"].number, 0);
}

// "4-6 01006 crc_error kept, ..." for the ranges of damaged_records, each with exactly its members.
std::string ranges_text(const JsonValue& ranges) {
  // Flattening the array to one string lets a row state its damage in a literal, and makes a
  // difference in count, order or value show up in one message. An array with no ranges gives the
  // empty string.
  std::string text;
  for (const JsonValue& range : ranges.elements) {
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(range.names(), (std::vector<std::string>{"first_record", "last_record", "address", "kind", "bytes"}));
    text += (text.empty() ? "" : ", ") + range["first_record"].text + "-" + range["last_record"].text + " " +
            range["address"].text + " " + range["kind"].text + " " + range["bytes"].text;
  }
  return text;
}

// "01001-01002 0, ..." for the runs of sources.
std::string sources_text(const JsonValue& sources) {
  // Both ends of a run are included, unlike the end of data in a label: GOOD, with end of data
  // 01003, gives 01001-01002. The last figure is 0 throughout because a single image is read.
  std::string text;
  for (const JsonValue& run : sources.elements) {
    EXPECT_EQ(run.names(), (std::vector<std::string>{"first", "last", "image"}));
    text += (text.empty() ? "" : ", ") + run["first"].text + "-" + run["last"].text + " " + run["image"].text;
  }
  return text;
}


void expect_text_or_null(const JsonValue& value, const char* text) {
  if (text == nullptr) {
    EXPECT_TRUE(value.is_null());
  } else {
    // The kind is checked first because numbers have text too, as ranges_text uses it; without
    // this a bare number with the right digits would pass for a string.
    EXPECT_EQ(value.kind, JsonValue::Kind::string);
    EXPECT_EQ(value.text, text);
  }
}

// Runs over the same diskette as the text test, so the figures in the rows below must agree with
// damaged_table. What the text shortens can be seen here in full: the reason codes, the ranges of
// damaged records and the raw labels.
TEST_F(Listing, TheJsonListingReadsBackStrictlyWithTheSameFacts) {
  write_image("damaged.imd", imd_image(damaged_diskette()));
  const ProgramRun listing = run({"--json", "-i", "damaged.imd"});
  EXPECT_EQ(listing.exit_code, 0);
  EXPECT_EQ(listing.standard_error, "");
  const JsonReading reading = read_json(listing.standard_output);
  // Must stop the test on a failure, since the next line dereferences the value.
  ASSERT_TRUE(reading.value) << reading.fault << " at " << reading.fault_offset;
  const JsonValue& json = *reading.value;
  EXPECT_EQ(json.names(),
            (std::vector<std::string>{"image", "format", "layout", "images", "volume", "diskette_type", "geometry",
                                      "missing_tracks", "data_sets", "totals"}));
  EXPECT_EQ(json["image"].text, "damaged.imd");
  ASSERT_EQ(json["images"].elements.size(), 1u);
  // The format and layout appear both here, for the one image, and at the top level below. An IMD
  // image has no layout, so both places hold null.
  EXPECT_EQ(json["images"][0].names(), (std::vector<std::string>{"path", "format", "layout"}));
  EXPECT_EQ(json["images"][0]["path"].text, "damaged.imd");
  EXPECT_EQ(json["images"][0]["format"].text, "IMD");
  EXPECT_TRUE(json["images"][0]["layout"].is_null());
  EXPECT_EQ(json["format"].text, "IMD");
  EXPECT_TRUE(json["layout"].is_null());
  const JsonValue& volume = json["volume"];
  EXPECT_EQ(volume["identifier"].text, "TARVEX");
  EXPECT_EQ(volume["owner"].text, "ACME CORP");
  EXPECT_EQ(volume["data_sector_size"].number, 256);
  EXPECT_EQ(volume["label_extension_cylinders"].number, 0);
  // Building the diskette a second time gives the same bytes as the image under test, so the
  // expected label can be taken from the sector itself, with the owner already written into it.
  Diskette diskette = damaged_diskette();
  const DisketteSector& volume_label = sector_at(diskette, 0, 0, 7);
  // A sector holds only an offset into the diskette's common data buffer, so its bytes are cut out
  // from there: the 128 of the volume label.
  EXPECT_EQ(volume["raw_label"].text,
            hex_of({diskette.data.begin() + static_cast<std::ptrdiff_t>(volume_label.data_offset),
                    diskette.data.begin() + static_cast<std::ptrdiff_t>(volume_label.data_offset + 128)}));
  // Neither a removed sector nor an extent beyond the last cylinder makes a missing track: the
  // track of sector 9 still has its other sectors, and cylinder 9 is outside the image.
  EXPECT_EQ(json["missing_tracks"].elements.size(), 0u);

  // The damaged ranges follow from the three records in each 256-byte block. In CRCS sector 5
  // holds records 1-3, sector 6 records 4-6 and sector 7 records 7-9, so the last two ranges have
  // CRC errors and their bytes are kept. In MISSING record 4 starts at byte 240 and crosses into
  // the absent sector at byte 256, so it is damaged with 5 and 6, under the address 01009. Absent
  // sectors and sectors without data both give the kind unreadable, with the bytes filled.
  const JsonRow expected[] = {
      {"GOOD", 0, 0, 8, 0, "convert", nullptr, 2, 6, 2, 2, 0, 0, 0, 0, nullptr, "1991-03-15", false, "", "01001-01002 0"},
      {"DELETED", 0, 0, 9, 0, "convert", nullptr, 2, 6, 2, 1, 1, 0, 0, 0, nullptr, nullptr, false, "", "01003-01004 0"},
      {"CRCS", 0, 0, 10, 0, "convert", nullptr, 3, 9, 3, 1, 0, 2, 0, 0, "01006", nullptr, false,
       "4-6 01006 crc_error kept, 7-9 01007 crc_error kept", "01005-01007 0"},
      {"MISSING", 0, 0, 11, 0, "convert", nullptr, 1, 6, 2, 1, 0, 0, 1, 0, "01009", nullptr, false,
       "4-6 01009 unreadable filled", "01008-01009 0"},
      {"EMPTY", 0, 0, 12, 0, "convert", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, false, "", ""},
      {"NOLEN", 0, 0, 13, 0, "pass", "no_lengths", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, false, "", ""},
      {"NEG", 0, 0, 14, 0, "refuse", "negative_field", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, false, "", ""},
      {"OFFDISK", 0, 0, 15, 0, "convert", nullptr, 2, 6, 2, 0, 0, 0, 2, 0, "09001", nullptr, false,
       "1-3 09001 unreadable filled, 4-6 09002 unreadable filled", "09001-09002 0"},
      {"HUGEREC", 0, 0, 16, 0, "refuse", "record_over_32767", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, false, "", ""},
      {"ﾌﾗｸﾞ", 0, 0, 17, 0, "convert", nullptr, 1, 1, 1, 0, 0, 0, 0, 1, "01010", "1999-12-31", true,
       "1-1 01010 unreadable filled", "01010-01010 0"},
      {"\x1b[2J", 0, 0, 18, 0, "convert", nullptr, 1, 1, 1, 1, 0, 0, 0, 0, nullptr, "2000-02-29", false, "", "01011-01011 0"},
      {"HALF0", 0, 1, 1, 0, "convert", nullptr, 1, 1, 1, 1, 0, 0, 0, 0, nullptr, nullptr, false, "", "01011-01011 0"},
      {"HALF1", 0, 1, 1, 1, "convert", nullptr, 1, 1, 1, 1, 0, 0, 0, 0, nullptr, nullptr, false, "", "01011-01011 0"},
  };
  const std::vector<DataSetOnDiskette> data_sets = damaged_data_sets();
  const JsonValue& listed = json["data_sets"];
  // The loop indexes the list by the expected rows, so a different length must end the test here.
  ASSERT_EQ(listed.elements.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const JsonRow& row = expected[i];
    const JsonValue& data_set = listed[i];
    // The label as it was put on the diskette, the source for the fields that JsonRow does not
    // repeat.
    const DataSetLabelFields& label = data_sets[i].label;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(data_set.names(),
              (std::vector<std::string>{"name", "label", "record_length", "block_length", "blocks", "records",
                                        "extent_begin", "extent_end", "end_of_data", "created", "bypass",
                                        "write_protect", "multivolume", "verdict", "reason", "code", "sectors",
                                        "first_bad", "raw_label", "damaged_records", "sources"}));
    // a data set to convert has the code AUTO finds (blanks alone: every code alike, JEF first)
    if (row.verdict == std::string("convert")) {
      // This holds even for EMPTY, which has no sector to judge by, and for OFFDISK, whose sectors
      // are all absent: with nothing to tell the codes apart the guess is still JEF, with the tie
      // reported.
      EXPECT_EQ(data_set["code"]["guess"].text, "JEF");
      EXPECT_EQ(data_set["code"]["tie"].elements.size(), 4u);
      EXPECT_EQ(data_set["code"]["scores"].names(),
                (std::vector<std::string>{"BINARY", "JEF", "KEIS", "EJSE", "INTERNAL"}));
    } else {
      // No code is looked for when nothing will be converted, so the member is there but null for
      // NOLEN, NEG and HUGEREC.
      EXPECT_TRUE(data_set["code"].is_null());
    }
    EXPECT_EQ(data_set["name"].text, row.name);
    EXPECT_EQ(data_set["label"]["cylinder"].number, row.cylinder);
    EXPECT_EQ(data_set["label"]["head"].number, row.head);
    EXPECT_EQ(data_set["label"]["record"].number, row.record);
    EXPECT_EQ(data_set["label"]["half"].number, row.half);
    EXPECT_EQ(data_set["verdict"].text, row.verdict);
    // The reason is a short fixed word here, such as no_lengths, where the text listing has a
    // phrase.
    expect_text_or_null(data_set["reason"], row.reason);
    EXPECT_EQ(data_set["blocks"].number, row.blocks);
    EXPECT_EQ(data_set["records"].number, row.records);
    expect_sectors(data_set["sectors"], row.total, row.good, row.deleted, row.crc_error, row.missing, row.unreadable);
    EXPECT_EQ(ranges_text(data_set["damaged_records"]), row.damaged);
    EXPECT_EQ(sources_text(data_set["sources"]), row.sources);
    expect_text_or_null(data_set["first_bad"], row.first_bad);
    expect_text_or_null(data_set["created"], row.created);
    EXPECT_EQ(data_set["bypass"].boolean, row.flags);
    EXPECT_EQ(data_set["write_protect"].boolean, row.flags);
    EXPECT_EQ(data_set["multivolume"].boolean, row.flags);
    // the five-digit fields as the label holds them, blanks included
    EXPECT_EQ(data_set["extent_begin"].text, label.extent_begin);
    // Most rows leave the extent end unset, while the label holds five characters whatever was
    // given. Padding and cutting gives five blanks for an unset field and leaves 01010 as it is.
    // The begin and the end of data need no padding, as each row gives all five digits.
    EXPECT_EQ(data_set["extent_end"].text, (label.extent_end + "     ").substr(0, 5));
    EXPECT_EQ(data_set["end_of_data"].text, label.end_of_data);
    // The expected label is encoded anew from its fields, so this also checks that the raw bytes
    // are passed on in EBCDIC and not in the decoded form.
    EXPECT_EQ(data_set["raw_label"].text, hex_of(ebcdic_bytes(data_set_label_text(label))));
  }
  const JsonValue& totals = json["totals"];
  EXPECT_EQ(totals["data_sets"].number, 13);
  EXPECT_EQ(totals["convert"].number, 10);
  EXPECT_EQ(totals["pass"].number, 1);
  EXPECT_EQ(totals["refuse"].number, 2);
  EXPECT_EQ(totals["blocks"].number, 14);
  EXPECT_EQ(totals["records"].number, 37);
  // The totals add up the data sets, not the distinct sectors of the diskette: sector 01011
  // belongs to three data sets and counts three times among the 15. Data sets passed over or
  // refused add nothing, though their extents name sector 01010.
  expect_sectors(totals["sectors"], 15, 8, 1, 2, 3, 1);
}

// The pattern is in lower case and the names in upper case, so a match also shows that case is
// ignored. The totals must cover the chosen labels alone: two blocks and two records from HALF0
// and HALF1, with HUGEREC counted only as refused.
TEST_F(Listing, ThePatternChoosesTheLabelsAndTheDriveMayComeFromItsVariable) {
  write_image("damaged.imd", imd_image(damaged_diskette()));
  // No date among them: the Created column is as wide as its heading.
  const std::string rows_of_h =
      "HUGEREC 00016.0      0  40000 01010       01011      0       0   - -               ---      0   0   0    0   0    0 -      refuse: no record length, block over 32767\n"
      "HALF0   00101.0     80     80 01011       01012      1       1   - JEF tie         ---      1   0   0    0   0    0 -      convert\n"
      "HALF1   00101.1     80     80 01011       01012      1       1   - JEF tie         ---      1   0   0    0   0    0 -      convert\n";
  const std::string headings =
      "Name    Label   RecLen BlkLen Begin End   EOD   Blocks Records Dmg Code    Created Flags Good Del CRC Miss Unr Conf Bad at Verdict\n";
  const std::string totals =
      "Total                                                2       2                              2   0   0    0   0    0        3 data sets: 2 convert, 0 pass, 1 refuse\n";
  const ProgramRun by_option = run({"--list", "-i", "damaged.imd", "a:h*"});
  EXPECT_EQ(by_option.standard_output, header("damaged.imd (IMD)", "TARVEX", "ACME CORP") + headings + rows_of_h + totals);
  // No -i here: the letter of the drive in the pattern leads to TARVEXIN_A. The pattern also
  // stands before the option, so the order of the arguments must not matter.
  const ProgramRun by_variable = run({"a:h*", "--list"}, {{"TARVEXIN_A", folder / "damaged.imd"}});
  // The first line shows the full path, as the variable holds it, where the run before showed the
  // bare name given to -i.
  EXPECT_EQ(by_variable.standard_output,
            header(folder / "damaged.imd (IMD)", "TARVEX", "ACME CORP") + headings + rows_of_h + totals);
  // A pattern that matches no label still gives a complete document, with an empty list and zero
  // totals, so a reader of the JSON needs no special case.
  const ProgramRun none = run({"--json", "-i", "damaged.imd", "a:nothing"});
  const JsonReading reading = read_json(none.standard_output);
  ASSERT_TRUE(reading.value) << reading.fault;
  EXPECT_EQ((*reading.value)["data_sets"].elements.size(), 0u);
  EXPECT_EQ((*reading.value)["totals"]["data_sets"].number, 0);
}

// Each failure is tried with both forms, since the JSON must not be left half written either: a
// caller finds the message on standard error, exit code 1 and nothing to parse.
TEST_F(Listing, AFailureLeavesStandardOutputEmpty) {
  write_image("not-an-image", {'h', 'e', 'l', 'l', 'o'});
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string standard_error;
  } rows[] = {
      {"an image that does not exist", {"-i", "missing.imd"},
       std::string("tarvexin: cannot read the image file missing.imd (") + std::strerror(ENOENT) + ")\n"},
      {"an image named without -i that does not exist", {"missing.imd"},
       std::string("tarvexin: cannot read the image file missing.imd (") + std::strerror(ENOENT) + ")\n"},
      {"a file that is no image", {"-i", "not-an-image"}, "tarvexin: the format of the image file not-an-image is not known\n"},
      {"a drive that is not mapped", {"c:*"},
       "tarvexin: the source drive of c:* holds no diskette image (-i IMAGE, or TARVEXIN_x)\n"},
      {"no source at all, TARVEXIN_A unset", {}, "tarvexin: no image to read: name one with -i IMAGE or TARVEXIN_A\n"},
  };
  for (const auto& row : rows) {
    for (const char* form : {"--list", "--json"}) {
      SCOPED_TRACE(std::string(row.what) + " " + form);
      // A copy, because the row is constant and is used again for the second form.
      std::vector<std::string> arguments = row.arguments;
      arguments.insert(arguments.begin(), form);
      const ProgramRun listing = run(arguments);
      EXPECT_EQ(listing.exit_code, 1);
      EXPECT_EQ(listing.standard_error, row.standard_error);
      EXPECT_EQ(listing.standard_output, "");
    }
  }
}

// A diskette whose labels cannot be read (a PC diskette, an exchange diskette without its volume
// label or with a broken one) is described as the image holds it, with the reason, and exit 0.
TEST_F(Listing, ADisketteWithoutReadableLabelsIsDescribedTrackByTrack) {
  // Four tracks that an exchange diskette would not have. The size code 2 means 128 shifted left
  // by 2, so 512 bytes, and there are nine sectors a track, listed as MFM.
  Diskette pc;
  for (int cylinder = 0; cylinder < 2; ++cylinder)
    for (int head = 0; head < 2; ++head) add_formatted_track(pc, cylinder, head, false, 2, 9);
  // Both marks are on the last track, so its row must differ from the other three: 9 sectors less
  // one CRC error and one deleted leave 7 good.
  sector_at(pc, 1, 1, 4).data_crc_error = true;
  sector_at(pc, 1, 1, 5).deleted_data = true;
  write_image("pc.imd", imd_image(pc));
  // The image is named without -i, which is accepted for a path as well as for a pattern.
  const ProgramRun text = run({"--list", "pc.imd"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.standard_error, "");
  const std::string reason =
      "no volume label: sector 00007 (cylinder 0, head 0, record 7) is not there in the exchange layout of cylinder 0 "
      "(record not found.)";
  EXPECT_EQ(text.standard_output,
            "Image:    pc.imd (IMD)\n"
            "Not an exchange diskette: " + reason + "\n\n"
            "Cyl Head Density Rate Sizes      Sectors  Good   Del   CRC Unread  Conf\n"
            "  0    0 MFM      500 512              9     9     0     0      0     0\n"
            "  0    1 MFM      500 512              9     9     0     0      0     0\n"
            "  1    0 MFM      500 512              9     9     0     0      0     0\n"
            "  1    1 MFM      500 512              9     7     1     1      0     0\n"
            "Total   4 tracks                   36    34     1     1      0     0\n");
  const ProgramRun json = run({"--json", "pc.imd"});
  EXPECT_EQ(json.exit_code, 0);
  const JsonReading reading = read_json(json.standard_output);
  ASSERT_TRUE(reading.value) << reading.fault;
  const JsonValue& document = *reading.value;
  EXPECT_TRUE(document["volume"].is_null());
  EXPECT_EQ(document["reason"].text, reason);
  // Guards the index 3 below. Tracks are listed by cylinder and then by head, so the fourth is
  // cylinder 1, head 1, the one with the marks.
  ASSERT_EQ(document["tracks"].elements.size(), 4u);
  const JsonValue& last = document["tracks"][3];
  EXPECT_EQ(last["density"].text, "MFM");
  EXPECT_EQ(last["data_rate"].number, 500);
  EXPECT_EQ(last["sector_sizes"][0].number, 512);
  EXPECT_EQ(last["sectors"]["good"].number, 7);
  EXPECT_EQ(last["sectors"]["crc_error"].number, 1);
  EXPECT_EQ(last["sectors"]["deleted"].number, 1);
  EXPECT_TRUE(document["data_sets"].elements.empty());

  DisketteDescription no_size;
  // Both diskettes start out valid and get one fault each, so the reason reported can come only
  // from that fault.
  Diskette bad_volume = build_diskette(no_size);
  // The rewritten label still starts with VOL1 and is found, but position 76 is now blank, so the
  // type cannot be told. This is another path than the absent label of the PC diskette.
  put_volume_label(bad_volume, {"VOL1", "TARVEX", " ", " "});
  Diskette no_label_sector = build_diskette(no_size);
  // A single absent label sector is enough for the whole diskette to be described by tracks: a
  // listing without it could leave out data sets unnoticed.
  remove_sector(no_label_sector, 0, 1, 5);
  write_image("bad-volume.imd", imd_image(bad_volume));
  write_image("no-label-sector.imd", imd_image(no_label_sector));
  for (const auto& [image, why] :
       {std::pair{"bad-volume.imd", "positions 72 and 76 of the volume label ('M', ' ') name no diskette type"},
        std::pair{"no-label-sector.imd", "a label sector does not read: sector 00105 (cylinder 0, head 1, record 5) is not "
                                         "there in the exchange layout of cylinder 0 (record not found.)"}}) {
    SCOPED_TRACE(image);
    const ProgramRun listed = run({"--json", "-i", image});
    EXPECT_EQ(listed.exit_code, 0);
    const JsonReading described = read_json(listed.standard_output);
    ASSERT_TRUE(described.value) << described.fault;
    EXPECT_EQ((*described.value)["reason"].text, why);
    // The track of the removed sector still counts, as it holds its other sectors.
    EXPECT_EQ((*described.value)["tracks"].elements.size(), 16u);  // 8 cylinders of two sides
  }
}

// The path is UTF-8 in both runs, so the first line is compared by itself and cut off before the
// rest is transcoded. Read as CP932, its bytes would turn into other characters.
TEST_F(Listing, OnAUtf8ConsoleTheTextIsUtf8AndTheImagePathAsGiven) {
  const std::string path = "ディスク.imd";
  write_image(path, imd_image(damaged_diskette()));
  const ProgramRun sjis = run({"--list", "-i", path});
  const ProgramRun utf8 = run({"--list", "-i", path}, {{"TARVEXIN_CONSOLE", "utf8"}});
  EXPECT_EQ(sjis.exit_code, 0);
  EXPECT_EQ(utf8.exit_code, 0);
  // The Shift_JIS console shows the path's bytes as given, the UTF-8 one too; the rest of the
  // listing is transcoded.
  const std::string first_line = "Image:    " + path + " (IMD)\n";
  // Must be an ASSERT: if the output were shorter than this line, the substr calls below would
  // throw instead of reporting a failure.
  ASSERT_EQ(sjis.standard_output.substr(0, first_line.size()), first_line);
  ASSERT_EQ(utf8.standard_output.substr(0, first_line.size()), first_line);
  EXPECT_EQ(utf8.standard_output.substr(first_line.size()),
            transcode("UTF-8", "CP932", sjis.standard_output.substr(first_line.size())));
  // The four blanks show that the name is padded by columns and not by bytes: the four half-width
  // characters take 12 bytes in UTF-8 but still four columns.
  EXPECT_NE(utf8.standard_output.find("\nﾌﾗｸﾞ    00017.0"), std::string::npos);
  // JSON is UTF-8 whatever the console.
  EXPECT_EQ(run({"--json", "-i", path}, {{"TARVEXIN_CONSOLE", "utf8"}}).standard_output,
            run({"--json", "-i", path}).standard_output);
}

// The columns a line of UTF-8 takes on a terminal: one a character (the listing holds no wide
// ones: katakana are half-width).
std::size_t columns_of(std::string_view line) {
  // Counts the bytes that are not continuation bytes, which have 10 as their top two bits. The
  // half-width ﾌ is EF BE 8C: only EF is counted, so the character gives one column.
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Measures only lines that end in a line feed; text after the last one is not looked at, and a
// text without any gives 0.
std::size_t widest_columns(const std::string& text) {
  std::size_t widest = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    widest = std::max(widest, columns_of(std::string_view(text).substr(at, end - at)));
  return widest;
}

// On a terminal narrower than the whole table the listing is the table of 80 columns, the
// reasons after it, and the missing tracks and the reason an image is no exchange diskette
// wrapped; a terminal wide enough, a pipe and a file get the whole table.
TEST_F(Listing, OnATerminalTheTextFitsItsColumns) {
  // With 40 cylinders the extent of OFFDISK at cylinder 9 now exists, and only one sector is given
  // a fault. So OFFDISK and MISSING read in full here, unlike in the tests above, and CRCS alone
  // has a bad address.
  DisketteDescription description;
  description.cylinders = 40;
  description.data_sets = damaged_data_sets();
  Diskette damaged = build_diskette(description);
  sector_at(damaged, 1, 0, 6).data_crc_error = true;
  // A capture without them: tracks the image should hold.
  for (int cylinder = 10; cylinder < 40; ++cylinder) remove_track(damaged, cylinder, 1);
  write_image("damaged.scp", image_of(damaged, ImageFormat::scp));
  // The piped run needs UTF-8 because columns_of counts UTF-8 characters and the wide screen is
  // later compared with this very output.
  const Environment utf8{{"TARVEXIN_CONSOLE", "utf8"}};
  const ProgramRun piped = run({"--list", "damaged.scp"}, utf8);
  ASSERT_EQ(piped.exit_code, 0);
  // The premise of the test: if the whole table fitted in 80 columns, the narrow run would prove
  // nothing.
  EXPECT_GT(widest_columns(piped.standard_output), 80u);
  // -q keeps the progress line of the capture's decoding off the screen.
  const TerminalRun narrow = run_on_terminal({"-q", "--list", "damaged.scp"}, {}, folder.path(), 80);
  EXPECT_EQ(narrow.exit_code, 0);
  EXPECT_LE(widest_columns(narrow.screen), 80u);
  // Sectors shows the good ones over the total, so CRCS with its one CRC error has 2/3 and the
  // totals 14/15. A wrapped heading goes on under its value, ten columns in. The verdict column
  // keeps only the word, and each data set not converted gets its reason on a line below the
  // totals.
  EXPECT_EQ(narrow.screen,
            "Image:    damaged.scp (SCP)\n"
            "Volume:   TARVEX\n"
            "Owner:\n"
            "Type:     Diskette 2D, 2 sides, data tracks MFM 26 x 256, 40 cylinders in the\n"
            "          image\n"
            "Sectors:  256 bytes a data sector, 0 label extension cylinders\n"
            "Missing:  tracks 10/1 11/1 12/1 13/1 14/1 15/1 16/1 17/1 18/1 19/1 20/1 21/1\n"
            "          22/1 23/1 24/1 25/1 26/1 27/1 28/1 29/1 30/1 31/1 32/1 33/1 34/1 35/1\n"
            "          36/1 37/1 38/1\n"
            "\n"
            "Name    RecLen Records Code    Created    Sectors Bad at Verdict\n"
            "GOOD        80       6 JEF tie 1991-03-15     2/2 -      convert\n"
            "DELETED     80       6 JEF tie                2/2 -      convert\n"
            "CRCS        80       9 JEF tie                2/3 01006  convert\n"
            "MISSING     80       6 JEF tie                2/2 -      convert\n"
            "EMPTY       80       0 JEF tie                0/0 -      convert\n"
            "NOLEN        0       0 -                      0/0 -      pass\n"
            "NEG         80       0 -                      0/0 -      refuse\n"
            "OFFDISK     80       6 JEF tie                2/2 -      convert\n"
            "HUGEREC      0       0 -                      0/0 -      refuse\n"
            "ﾌﾗｸﾞ        80       1 JEF tie 1999-12-31     1/1 -      convert\n"
            "^[[2J       80       1 JEF tie 2000-02-29     1/1 -      convert\n"
            "HALF0       80       1 JEF tie                1/1 -      convert\n"
            "HALF1       80       1 JEF tie                1/1 -      convert\n"
            "Total               37                      14/15\n"
            "13 data sets: 10 convert, 1 pass, 2 refuse\n"
            "NOLEN: pass, no block or record length\n"
            "NEG: refuse, a negative length field\n"
            "HUGEREC: refuse, no record length, block over 32767\n");
  // 250 columns are more than the widest line needs, so the terminal must get exactly what the
  // pipe got.
  const TerminalRun wide = run_on_terminal({"-q", "--list", "damaged.scp"}, {}, folder.path(), 250);
  EXPECT_EQ(wide.screen, piped.standard_output);

  // The reason an image is no exchange diskette, wrapped.
  Diskette pc;
  add_formatted_track(pc, 0, 0, false, 2, 9);
  write_image("pc.imd", imd_image(pc));
  // Here the continuation lines are indented by two blanks only, and the track table needs no
  // narrow form, as it fits in 80 columns.
  EXPECT_EQ(run_on_terminal({"--list", "pc.imd"}, {}, folder.path(), 80).screen,
            "Image:    pc.imd (IMD)\n"
            "Not an exchange diskette: no volume label: sector 00007 (cylinder 0, head 0,\n"
            "  record 7) is not there in the exchange layout of cylinder 0 (record not\n"
            "  found.)\n"
            "\n"
            "Cyl Head Density Rate Sizes      Sectors  Good   Del   CRC Unread  Conf\n"
            "  0    0 MFM      500 512              9     9     0     0      0     0\n"
            "Total   1 tracks                    9     9     0     0      0     0\n");
}

}  // namespace
