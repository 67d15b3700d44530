/*
 * Builds exchange diskettes in memory: a small sample with a data set in each text code and one of
 * binary records, and diskettes filled by a single data set. Records are first made as one run of
 * fixed-length bytes; add_data_set then blocks them, writes their sectors and writes the label
 * that describes them. A Placement carries the next free sector and label slot from one data set
 * to the next, so the order of the calls fixes the layout. Random contents come from generators
 * with a constant seed, drawn on record by record.
 */
#include "tools/sample_diskette.h"

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diskette/sector_address.h"
#include "tools/exchange_diskette.h"
#include "tools/exchange_labels.h"
#include "tools/host_text.h"
#include "tools/record_sets.h"

namespace {

struct Customer {
  const char* reading;  // half-width katakana, as the host keeps names for sorting
  const char* name;
  const char* address;
};

constexpr Customer customers[] = {
    {"ﾔﾏﾀﾞ ｼｮｳｼﾞ", "山田商事株式会社", "東京都千代田区丸の内一丁目"},
    {"ｽｽﾞｷ ｾｲｻｸｼｮ", "鈴木製作所", "大阪府大阪市北区梅田三丁目"},
    {"ﾀｶﾊｼ ﾃﾞﾝｷ", "高橋電機工業", "愛知県名古屋市中村区名駅四丁目"},
    {"ﾀﾅｶ ｳﾝﾕ", "田中運輸", "福岡県福岡市博多区博多駅前二丁目"},
    {"ﾜﾀﾅﾍﾞ ﾔｯｷｮｸ", "渡辺薬局", "北海道札幌市中央区北一条西"},
    {"ｲﾄｳ ｹﾝｾﾂ", "伊藤建設", "宮城県仙台市青葉区一番町"},
    {"ﾅｶﾑﾗ ｼｮｳﾃﾝ", "中村商店", "広島県広島市中区紙屋町"},
    {"ｺﾊﾞﾔｼ ｲﾝｻﾂ", "小林印刷", "京都府京都市下京区四条通"},
};

std::string customer_line(int i) {
  const Customer& c = customers[i % std::size(customers)];
  char number[16];
  std::snprintf(number, sizeof number, "%05d ", 10001 + i);
  return std::string(number) + c.reading + "  " + c.name + "  " + c.address;
}

std::vector<std::string> customer_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(customer_line(i));
  return lines;
}

// add_data_set moves both counters on, so one Placement must serve all data sets of a diskette; a
// fresh one would start again on top of the first.
struct Placement {
  DisketteGeometry geometry;
  int next_sector = 1001;  // the data cylinders begin at cylinder 1
  int next_slot = 0;
};

// Puts a data set of fixed-length records into the next free sectors and its label into the
// next label slot.
void add_data_set(Diskette& diskette, Placement& placement, const std::string& name, std::vector<std::uint8_t> records,
                  int record_length, int block_length, const std::string& creation_date) {
  const int sector_size = data_sector_size(placement.geometry);
  const std::vector<std::uint8_t> extent = blocked_extent(records, record_length, block_length, sector_size);
  const int sectors = static_cast<int>(extent.size()) / sector_size;
  const int per_block = block_length / record_length;
  const int record_count = static_cast<int>(records.size()) / record_length;
  // Records missing from the last block. The outer remainder turns a full per_block into 0: 30
  // records at 10 a block give (10 - 0) % 10 = 0, while 25 give 10 - 5 = 5, which at 120 bytes
  // each makes 00600 in spare_bytes.
  const int unused = (per_block - record_count % per_block) % per_block;

  char field[16];
  DataSetLabelFields label;
  label.name = name;
  std::snprintf(field, sizeof field, "%05d", block_length);
  label.block_length = field;
  std::snprintf(field, sizeof field, "%05d", placement.next_sector);
  label.extent_begin = field;
  // The extent is no larger than its blocks need: it ends with the last sector written, sectors -
  // 1 steps on, and the end of data is the sector after that.
  const int end_of_data = sector_after(placement.geometry, placement.next_sector, sectors);
  std::snprintf(field, sizeof field, "%05d", sector_after(placement.geometry, placement.next_sector, sectors - 1));
  label.extent_end = field;
  std::snprintf(field, sizeof field, "%04d", record_length);
  label.record_length = field;
  std::snprintf(field, sizeof field, "%05d", unused * record_length);
  label.spare_bytes = field;
  std::snprintf(field, sizeof field, "%05d", end_of_data);
  label.end_of_data = field;
  label.creation_date = creation_date;

  put_extent_bytes(diskette, placement.geometry, placement.next_sector, extent);
  put_data_set_label(diskette, label_slot(placement.geometry, placement.next_slot++), label);
  // Moved on only now, since the label and the sectors above both start from the old value.
  placement.next_sector = end_of_data;
}

std::vector<std::uint8_t> text_records(const std::vector<std::string>& lines, KanjiCode code, int record_length) {
  std::vector<std::uint8_t> records;
  for (const std::string& line : lines) {
    std::vector<std::uint8_t> record = host_text(line, code);
    // Pads a short line with EBCDIC blanks and cuts a long one, so that each record has exactly
    // the length the blocking counts on.
    record.resize(static_cast<std::size_t>(record_length), 0x40);
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

// Binary records as a host keeps amounts: a 16-bit record number, then an amount in packed
// decimal (15 digits and the sign nibble C for positive) in bytes 2 to 9, the rest zero.
std::vector<std::uint8_t> binary_records(int count) {
  std::vector<std::uint8_t> records;
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> record(32, 0x00);
    record[0] = static_cast<std::uint8_t>(i >> 8);
    record[1] = static_cast<std::uint8_t>(i);
    long amount = 1250L * (i + 1);
    // The lowest digit shares its byte with the sign; the loop then takes two digits a byte, going
    // left. Record 0 holds 1250: byte 9 becomes 0Ch, byte 8 25h and byte 7 01h.
    record[9] = static_cast<std::uint8_t>(amount % 10 << 4 | 0x0C);
    amount /= 10;
    for (int at = 8; at >= 2; --at, amount /= 100)
      record[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(amount % 100 / 10 << 4 | amount % 10);
    records.insert(records.end(), record.begin(), record.end());
  }
  return records;
}

}  // namespace

std::vector<SampleDataSet> sample_data_sets() {
  // Each block length is a multiple of its record length, as add_data_set divides one by the
  // other. JEFTEXT fills its last block (30 records at 10 a block); the others leave it partly
  // filled, such as KEISTEXT with 40 records at 25.
  std::vector<SampleDataSet> sets;
  sets.push_back({"JEFTEXT", KanjiCode::JEF, 80, 800, "910315", text_records(customer_lines(30), KanjiCode::JEF, 80)});
  sets.push_back({"KEISTEXT", KanjiCode::KEIS, 80, 2000, "920401", text_records(customer_lines(40), KanjiCode::KEIS, 80)});
  sets.push_back(
      {"EJSETEXT", KanjiCode::EJSE, 120, 1200, "930520", text_records(customer_lines(25), KanjiCode::EJSE, 120)});
  sets.push_back(
      {"INTTEXT", KanjiCode::INTERNAL, 128, 1024, "950101", text_records(customer_lines(20), KanjiCode::INTERNAL, 128)});
  sets.push_back({"BINDATA", KanjiCode::BINARY, 32, 256, "880229", binary_records(100)});
  return sets;
}

Diskette sample_diskette(int data_sector_size) { return sample_diskette(DisketteType::diskette_2d, data_sector_size); }

Diskette sample_diskette(DisketteType type, int data_sector_size) {
  Diskette diskette = formatted_diskette(type, data_sector_size, 77);
  Placement placement{geometry_of(type, data_sector_size)};
  for (SampleDataSet& set : sample_data_sets())
    add_data_set(diskette, placement, set.name, std::move(set.records), set.record_length, set.block_length,
                 set.creation_date);
  return diskette;
}

namespace {

// One data set, FULL, of fixed-length records filling every data cylinder up to the last one:
// record(n) gives the n-th record, of record_length bytes.
template <class MakeRecord>
Diskette filled_diskette(int data_sector_size, int cylinders, int record_length, int block_length,
                         MakeRecord record) {
  Diskette diskette = formatted_exchange_diskette(data_sector_size, cylinders);
  Placement placement{geometry_of(DisketteType::diskette_2d, data_sector_size)};
  // Rounded up, as a block is counted in whole sectors: 2,000 bytes take 8 sectors of 256, with 48
  // bytes to spare.
  const int sectors_per_block = (block_length + data_sector_size - 1) / data_sector_size;
  // Both sides of each cylinder after cylinder 0: 77 cylinders give 152 tracks.
  const int tracks = 2 * (cylinders - 1);
  const int sectors_per_track = data_sectors_per_track(data_sector_size);
  // Whole blocks only, counted over all tracks together, so fewer sectors than one block needs can
  // stay free at the end.
  const int blocks = tracks * sectors_per_track / sectors_per_block;
  std::vector<std::uint8_t> records;
  for (int n = 0; n < blocks * (block_length / record_length); ++n) {
    // Called once for each n, in rising order; the random records depend on it, as each call moves
    // their generator on.
    const std::vector<std::uint8_t> bytes = record(n);
    records.insert(records.end(), bytes.begin(), bytes.end());
  }
  add_data_set(diskette, placement, "FULL", records, record_length, block_length, "990101");
  return diskette;
}

// These make 16 records a block, and a block fills whole sectors of 256, 512 or 1,024 bytes.
constexpr int dense_record_length = 128, dense_block_length = 2048;

}  // namespace

Diskette full_diskette(int data_sector_size, int cylinders, KanjiCode code) {
  constexpr int record_length = 80;
  return filled_diskette(data_sector_size, cylinders, record_length, 2000, [code](int n) {
    return text_records({customer_line(n)}, code, record_length);
  });
}

Diskette dense_diskette(int data_sector_size, int cylinders, KanjiCode code) {
  // The seed is constant and the text is chosen before it is coded, so each code starts from the
  // same random sequence.
  std::mt19937 random(dense_record_length);
  const DenseRepertoire repertoire = dense_repertoire();
  return filled_diskette(data_sector_size, cylinders, dense_record_length, dense_block_length, [&](int) {
    std::vector<std::uint8_t> record = host_bytes(dense_text(random, dense_record_length, repertoire), code);
    // The text is measured in the widest code; where it comes out shorter, blanks fill the record.
    record.resize(dense_record_length, ebcdic_blank);
    return record;
  });
}

Diskette hostile_diskette(int data_sector_size, int cylinders) {
  std::mt19937 random(dense_record_length);
  return filled_diskette(data_sector_size, cylinders, dense_record_length, dense_block_length,
                         [&](int) { return hostile_record(random, dense_record_length); });
}
