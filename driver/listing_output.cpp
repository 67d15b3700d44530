// The listing written out: aligned text for the console, and one JSON document.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "driver/json_text.h"
#include "driver/listing.h"

namespace {

using namespace tarvexin;

// Where a field stands in the 128-byte label (offset from 0) and how wide it is.
struct LabelField {
  // Counted from 0, so the volume identifier takes bytes 4 to 9 and the owner bytes 37 to 50.
  int offset;
  int width;
};
// The volume label fields the listing shows.
constexpr LabelField volume_identifier_field{4, 6};
constexpr LabelField owner_field{37, 14};
// One-character indicators of a data set label, and the characters that set them.
constexpr LabelField bypass_field{40, 1};         // B: the data set is to be bypassed
constexpr LabelField write_protect_field{42, 1};  // P: the data set may not be written
constexpr LabelField multivolume_field{44, 1};    // C: continued on another volume, L: its last volume

std::string field_text(const std::array<std::uint8_t, 128>& label, LabelField field) {
  // Returns the full width, blanks included, in the label's own code. Nothing checks the range, so
  // a new field must end within the 128 bytes.
  return std::string(reinterpret_cast<const char*>(label.data()) + field.offset, static_cast<std::size_t>(field.width));
}

std::string without_trailing_blanks(std::string text) {
  // "AB  " is cut after index 1. For blanks alone the search gives npos, which plus 1 is 0, and
  // the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool indicator_set(const std::array<std::uint8_t, 128>& label, LabelField field, std::string_view set_by) {
  // Any one of the characters in set_by sets the indicator. The view is searched by its length, so
  // a zero byte in the label does not match the end of the literal.
  return set_by.find(static_cast<char>(label[field.offset])) != std::string_view::npos;
}

struct Flags {
  bool bypass;
  bool write_protect;
  bool multivolume;
};

Flags flags_of(const std::array<std::uint8_t, 128>& label) {
  // Both C and L mean that the data set spans volumes, so either sets the last flag. The order
  // here must follow the members of Flags.
  return {indicator_set(label, bypass_field, "B"), indicator_set(label, write_protect_field, "P"),
          indicator_set(label, multivolume_field, "CL")};
}

// The creation date the label gives, as the file's date reads it (two-digit years 80 to 99 are
// 1980 to 1999, 00 to 79 are 2000 to 2079); empty when the field is blank or names no day.
std::string creation_date_text(std::int32_t date) {
  if (date <= 0 || date > 999999) return {};
  // The number is cut from the right: 850412 gives year 85, month 8504 % 100 = 4 and day 12, hence
  // 1985-04-12. With year 79 the same day would be in 2079.
  const int two_digit_year = date / 10000, month = date / 100 % 100, day = date % 100;
  const int year = two_digit_year >= 80 ? 1900 + two_digit_year : 2000 + two_digit_year;
  // Refuses month 0, day 0 and days such as 30 February, so the text form names a real day or is
  // empty.
  if (!is_day_of_calendar(year, month, day)) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}


const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::convert: return "convert";
    case Verdict::pass_over: return "pass";
    case Verdict::refuse: return "refuse";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// Two names for one reason: a fixed word for programs that read the JSON, and a phrase for people
// who read the table.
struct ReasonNames {
  const char* json;
  const char* text;
};

ReasonNames reason_names(Reason reason) {
  switch (reason) {
    case Reason::none:
    case Reason::name_differs: break;
    case Reason::no_lengths: return {"no_lengths", "no block or record length"};
    case Reason::negative_field: return {"negative_field", "a negative length field"};
    case Reason::record_over_32767: return {"record_over_32767", "no record length, block over 32767"};
  }
  // Null pointers mean that there is nothing to explain. Callers must test for them before making
  // a string.
  return {nullptr, nullptr};
}

std::string code_text(const std::optional<CodeGuess>& code) { return code ? code_guess_text(*code, "tie") : "-"; }

// An absent guess becomes null rather than an object with empty members. Here the confidence has
// four decimals, while the table shows two: 0.98766 is 0.9877 in the one and 0.99 in the other.
std::string code_json(const std::optional<CodeGuess>& code) {
  if (!code) return "null";
  char number[32];
  std::snprintf(number, sizeof number, "%.4f", code->confidence);
  std::string json = "{\"guess\": \"" + std::string(kanji_code_name(code->guess)) + "\", \"confidence\": " + number +
                     ", \"tie\": [";
  for (std::size_t i = 0; i < code->tie.size(); ++i)
    json += (i > 0 ? ", \"" : "\"") + std::string(kanji_code_name(code->tie[i])) + "\"";
  json += "], \"scores\": {";
  // The index into scores is the numeric value of the KanjiCode, so the order of the array must
  // follow that of the enumeration.
  for (std::size_t value = 0; value < code->scores.size(); ++value) {
    // The buffer that held the confidence can be used again, because that text has already been
    // copied into json.
    std::snprintf(number, sizeof number, "%.1f", code->scores[value]);
    json += (value > 0 ? ", \"" : "\"") + std::string(kanji_code_name(static_cast<KanjiCode>(value))) + "\": " + number;
  }
  return json + "}}";
}

struct Totals {
  std::int64_t convert = 0, pass = 0, refuse = 0, blocks = 0, records = 0;
  SectorCounts sectors;
};

Totals totals_of(const Listing& listing) {
  Totals totals;
  for (const ListedDataSet& row : listing.data_sets) {
    // Whatever is neither convert nor refuse counts as pass, so the three add up to the number of
    // data sets.
    ++(row.verdict == Verdict::convert ? totals.convert : row.verdict == Verdict::refuse ? totals.refuse
                                                                                                    : totals.pass);
    totals.blocks += row.blocks;
    totals.records += row.records;
    // The counts are added one by one; first_bad and any_bad are left alone, since one address for
    // the whole diskette would not say which data set it belongs to. A count added to SectorCounts
    // needs its line here too.
    totals.sectors.total += row.sectors.total;
    totals.sectors.good += row.sectors.good;
    totals.sectors.deleted += row.sectors.deleted;
    totals.sectors.crc_error += row.sectors.crc_error;
    totals.sectors.missing += row.sectors.missing;
    totals.sectors.unreadable += row.sectors.unreadable;
    totals.sectors.conflict += row.sectors.conflict;
  }
  return totals;
}

// ---- the diskette's type ----

std::string density_name(const TrackShape& shape) { return shape.single_density ? "FM" : "MFM"; }

std::string shape_text(const TrackShape& shape) {
  // For example "FM 26 x 128": the density, the sectors of a track and the bytes of a sector.
  return density_name(shape) + " " + std::to_string(shape.sectors) + " x " + std::to_string(shape.sector_size);
}

// The type and its data tracks, then a line for each kind of track read otherwise than the type
// records it.
std::string diskette_text(const DisketteLayout& diskette) {
  // The heading with its blanks takes 10 columns, like the other headings above the table. fitted
  // cuts a long line at that column, so a new heading must keep the width.
  std::string text = "Type:     Diskette " + diskette.type + ", " + std::to_string(diskette.sides) +
                     (diskette.sides == 1 ? " side" : " sides") + ", data tracks " + shape_text(diskette.data) + ", " +
                     std::to_string(diskette.cylinders) + " cylinders in the image\n";
  // Shown when the data tracks are not as the type has them; it sets the type named in the label
  // against the one the tracks were read as.
  if (!diskette.data.as_type)
    text += "Bent:     the volume label names Diskette " + diskette.labelled_type +
            "; the data tracks are Diskette " + diskette.type + "'s, read as such\n";
  // Runs over the sides the diskette has, so a one-sided diskette is asked about head 0 alone.
  for (int head = 0; head < diskette.sides; ++head)
    if (!diskette.cylinder_0[head].as_type)
      text += "Bent:     cylinder 0 head " + std::to_string(head) + " is recorded " + shape_text(diskette.cylinder_0[head]) +
              ", not as Diskette " + diskette.type + " records it; read as it is\n";
  return text;
}

// ---- text ----

struct Column {
  const char* heading;
  bool right_aligned;
};

// The order is a contract with text_row and totals_row, which give their cells by position. A
// column added here needs a cell at the same place in both.
constexpr Column columns[] = {
    {"Name", false},   {"Label", false},  {"RecLen", true}, {"BlkLen", true}, {"Begin", false},
    {"End", false},    {"EOD", false},    {"Blocks", true}, {"Records", true}, {"Dmg", true},
    {"Code", false},   {"Created", false}, {"Flags", false}, {"Good", true},  {"Del", true},
    {"CRC", true},     {"Miss", true},    {"Unr", true},    {"Conf", true},   {"Bad at", false},
    {"From", false},   {"Verdict", false},
};
// Has no end test: the heading must be in the table. As from_column is a constant expression, a
// name that is not there stops the build instead of reading past the array at run time.
constexpr std::size_t column_named(std::string_view heading) {
  std::size_t c = 0;
  while (heading != columns[c].heading) ++c;
  return c;
}
// Which images gave a data set's sectors: shown for a listing of several images alone.
constexpr std::size_t from_column = column_named("From");
using Row = std::vector<std::string>;

// The table in 80 columns, for a terminal narrower than the whole one: a data set's sectors as
// good of all, its verdict without the reason (which follows the table).
constexpr Column compact_columns[] = {
    {"Name", false},    {"RecLen", true},  {"Records", true}, {"Code", false},
    {"Created", false}, {"Sectors", true}, {"Bad at", false}, {"Verdict", false},
};

// A mark and the number of records a salvaging conversion writes damaged.
std::string damaged_text(const std::vector<DamagedRecords>& ranges) {
  std::int64_t records = 0;
  // Both ends belong to the range. Records 5 to 7 make three, and with a second range of record 10
  // alone the cell reads *4.
  for (const DamagedRecords& range : ranges) records += range.last_record - range.first_record + 1;
  return records == 0 ? "-" : "*" + std::to_string(records);
}

// The images (from 1) the sectors came from, in their order.
std::string sources_text(const std::vector<ListedDataSet::SectorSource>& sources, std::size_t images) {
  // Going through the images, not the runs, gives each number once and in rising order: runs from
  // images 2, 0 and 2 give "1,3", as the numbers shown start from 1.
  std::string text;
  for (std::size_t image = 0; image < images; ++image)
    if (std::any_of(sources.begin(), sources.end(), [&](const auto& run) { return run.image == image; }))
      text += (text.empty() ? "" : ",") + std::to_string(image + 1);
  return text.empty() ? "-" : text;
}

Row text_row(const ListedDataSet& data_set, std::size_t images) {
  const Flags flags = flags_of(data_set.label);
  char label_place[32];
  // The sector and the half of it that holds the label: sector 8, second half, reads 00008.1.
  std::snprintf(label_place, sizeof label_place, "%s.%d", cchrr(data_set.label_sector.number).c_str(), data_set.half);
  const char* reason = reason_names(data_set.reason).text;
  const SectorCounts& sectors = data_set.sectors;
  // One cell for each entry of columns, in that order. The From cell is filled even for a single
  // image; listing_text takes it out again together with its heading.
  return {screen_text(data_set.name),
          label_place,
          std::to_string(data_set.record_length),
          std::to_string(data_set.block_length),
          screen_text(data_set.extent_begin),
          screen_text(data_set.extent_end),
          screen_text(data_set.end_of_data),
          std::to_string(data_set.blocks),
          std::to_string(data_set.records),
          damaged_text(data_set.damaged_records),
          code_text(data_set.code),
          creation_date_text(data_set.creation_date),
          std::string{flags.bypass ? 'B' : '-', flags.write_protect ? 'P' : '-', flags.multivolume ? 'M' : '-'},
          std::to_string(sectors.good),
          std::to_string(sectors.deleted),
          std::to_string(sectors.crc_error),
          std::to_string(sectors.missing),
          std::to_string(sectors.unreadable),
          std::to_string(sectors.conflict),
          sectors.any_bad ? cchrr(sectors.first_bad) : "-",
          sources_text(data_set.sources, images),
          std::string(verdict_name(data_set.verdict)) + (reason != nullptr ? std::string(": ") + reason : "")};
}

Row compact_row(const ListedDataSet& data_set) {
  const SectorCounts& sectors = data_set.sectors;
  // The cells follow compact_columns. Good sectors stand against all of them, so deleted ones
  // lower the first number: 24 good and 2 deleted sectors read 24/26.
  return {screen_text(data_set.name),
          std::to_string(data_set.record_length),
          std::to_string(data_set.records),
          code_text(data_set.code),
          creation_date_text(data_set.creation_date),
          std::to_string(sectors.good) + "/" + std::to_string(sectors.total),
          sectors.any_bad ? cchrr(sectors.first_bad) : "-",
          verdict_name(data_set.verdict)};
}

std::string totals_text(const Totals& totals, std::size_t data_sets) {
  return std::to_string(data_sets) + " data sets: " + std::to_string(totals.convert) + " convert, " +
         std::to_string(totals.pass) + " pass, " + std::to_string(totals.refuse) + " refuse";
}

Row totals_row(const Totals& totals, std::size_t data_sets) {
  const SectorCounts& sectors = totals.sectors;
  // Blank cells hold the places of columns that have no sum. They must stay, because aligned reads
  // every row by column number.
  return {"Total", "", "", "", "", "", "",
          std::to_string(totals.blocks),
          std::to_string(totals.records),
          "", "", "", "",
          std::to_string(sectors.good),
          std::to_string(sectors.deleted),
          std::to_string(sectors.crc_error),
          std::to_string(sectors.missing),
          std::to_string(sectors.unreadable),
          std::to_string(sectors.conflict),
          "", "",
          totals_text(totals, data_sets)};
}

// Columns as wide as their widest cell, one blank between them; the last one is not padded.
std::string aligned(std::span<const Column> columns, const std::vector<Row>& rows) {
  const std::size_t column_count = columns.size();
  std::vector<std::size_t> widths(column_count);
  // Every row needs a cell for each column, as none is checked. Widths are bytes, which match
  // screen columns in Shift JIS: half-width katakana take one of each and kanji two.
  for (const Row& row : rows)
    for (std::size_t c = 0; c < column_count; ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < column_count; ++c) {
      // Cannot go below zero, since the width is the largest size in this column. Under a heading
      // of four letters, "AB" gets two blanks, before it if right aligned, otherwise after it.
      const std::string padding(widths[c] - row[c].size(), ' ');
      if (c > 0) line += ' ';
      if (columns[c].right_aligned)
        line += padding + row[c];
      else
        line += c + 1 < column_count ? row[c] + padding : row[c];
    }
    // Empty cells at the end of a row, as in the totals of the compact table, would otherwise
    // leave blanks before the line end.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

// The compact table, then the line of the totals and the reasons of the data sets not converted.
std::string compact_table(const Listing& listing) {
  Row headings;
  for (const Column& column : compact_columns) headings.emplace_back(column.heading);
  std::vector<Row> rows{headings};
  for (const ListedDataSet& data_set : listing.data_sets) rows.push_back(compact_row(data_set));
  // Summed once and used twice, for the row under the table and for the sentence after it.
  const Totals totals = totals_of(listing);
  const SectorCounts& sectors = totals.sectors;
  rows.push_back({"Total", "", std::to_string(totals.records), "", "",
                  std::to_string(sectors.good) + "/" + std::to_string(sectors.total), "", ""});
  std::string text = aligned(compact_columns, rows) + totals_text(totals, listing.data_sets.size()) + "\n";
  // A data set without a reason gets no line, so the list can be empty. Names stand here unpadded
  // because the lines are sentences, not cells.
  for (const ListedDataSet& data_set : listing.data_sets)
    if (const char* reason = reason_names(data_set.reason).text)
      text += screen_name(data_set.name) + ": " + verdict_name(data_set.verdict) + ", " + reason + "\n";
  return text;
}

// Each line of the text longer than width broken at its blanks, what follows under its heading's
// 10 columns.
std::string fitted(std::string_view text, std::size_t width) {
  if (width == 0) return std::string(text);
  std::string out;
  // Takes the text line by line up to each newline. A last line without one would not be copied,
  // so the caller must end the text with a newline.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
    const std::string_view line = text.substr(at, end - at);
    // A line of 10 bytes or fewer is just a heading, with nothing after it to break, and passes
    // even when the width is smaller still.
    if (line.size() <= width || line.size() <= 10)
      out += std::string(line) + "\n";
    else
      out += wrapped(std::string(line.substr(0, 10)), 10, words_of(line.substr(10)), width);
  }
  return out;
}

// The longest line of a text, in bytes.
std::size_t widest_line(std::string_view text) {
  std::size_t widest = 0;
  // Like fitted, this measures only lines that end in a newline; aligned ends each of its lines
  // with one.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
    widest = std::max(widest, end - at);
  return widest;
}

// ---- JSON ----

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    // The last word has no blank after it, and the smaller value turns npos into the end of the
    // text. Blanks in a row give an empty piece, which the next test drops: " a  b" gives a and b.
    end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
  }
  return words;
}

std::string wrapped(const std::string& start, std::size_t indent, const std::vector<std::string>& words,
                    std::size_t width) {
  std::string text = start;
  // Where the present line begins in text, so that its length is a subtraction. It is set before
  // the indent is added, and the indent therefore counts towards the width.
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The 1 is the blank before the word. With width 20, a start of 10 and the words "alpha" and
    // "beta", the line grows to 15 and then to exactly 20, which still fits; the next word goes
    // below. The first word stays with the start, and a word wider than the line is left whole.
    if (i > 0 && width > 0 && text.size() - line_start + 1 + words[i].size() > width) {
      text += "\n";
      line_start = text.size();
      text += std::string(indent, ' ');
    } else if (i > 0) {
      text += ' ';
    }
    text += words[i];
  }
  return text + "\n";
}

namespace {

std::string hex_of(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    // High half first, so byte 0x4A becomes 4A and the text has two digits for each byte.
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0x0F];
  }
  return hex;
}

// Takes a value already in JSON form. A quoted empty text is two quotes and would not become null,
// which is why callers test the raw text first and pass "" for a missing one.
std::string or_null(const std::string& value) { return value.empty() ? "null" : value; }
std::string boolean(bool value) { return value ? "true" : "false"; }

std::string shape_json(const TrackShape& shape) {
  // Members without braces around them: the caller supplies these, and can put others before, as
  // diskette_json does with the head.
  return "\"density\": " + quoted(density_name(shape)) + ", \"sector_size\": " + std::to_string(shape.sector_size) +
         ", \"sectors\": " + std::to_string(shape.sectors) + ", \"as_type\": " + boolean(shape.as_type);
}

std::string diskette_json(const DisketteLayout& diskette) {
  // Gives two members of the outer document, diskette_type and geometry, again without enclosing
  // braces. The cylinder_0 array has one entry for each side.
  std::string json = "\"diskette_type\": " + quoted(diskette.type) + ",\n  \"geometry\": {\"labelled_type\": " +
                     quoted(diskette.labelled_type) + ", \"sides\": " + std::to_string(diskette.sides) +
                     ", \"cylinders\": " + std::to_string(diskette.cylinders) + ", \"cylinder_0\": [";
  for (int head = 0; head < diskette.sides; ++head)
    json += std::string(head > 0 ? ", " : "") + "{\"head\": " + std::to_string(head) + ", " +
            shape_json(diskette.cylinder_0[head]) + "}";
  return json + "], \"data\": {" + shape_json(diskette.data) + "}}";
}

std::string sectors_json(const SectorCounts& sectors) {
  return "{\"total\": " + std::to_string(sectors.total) + ", \"good\": " + std::to_string(sectors.good) +
         ", \"deleted\": " + std::to_string(sectors.deleted) + ", \"crc_error\": " + std::to_string(sectors.crc_error) +
         ", \"missing\": " + std::to_string(sectors.missing) + ", \"unreadable\": " + std::to_string(sectors.unreadable) +
         ", \"conflict\": " + std::to_string(sectors.conflict) + "}";
}

std::string images_json(const std::vector<Image::Source>& images) {
  std::string json = "[";
  // The path is free text and goes through host_string, which escapes it; format and layout only
  // get quotes.
  for (const Image::Source& image : images)
    json += (json.size() > 1 ? ", " : "") + std::string("{\"path\": ") + host_string(image.path) +
            ", \"format\": " + or_null(image.format.empty() ? "" : quoted(image.format)) +
            ", \"layout\": " + or_null(image.layout.empty() ? "" : quoted(image.layout)) + "}";
  return json + "]";
}

std::string sources_json(const std::vector<ListedDataSet::SectorSource>& sources) {
  std::string json = "[";
  // The image number counts from 0 here, as an index into the images array of the document; the
  // From column of the table shows the same image one higher.
  for (const ListedDataSet::SectorSource& run : sources)
    json += (json.size() > 1 ? ", " : "") + std::string("{\"first\": ") + quoted(cchrr(run.first.number)) +
            ", \"last\": " + quoted(cchrr(run.last.number)) + ", \"image\": " + std::to_string(run.image) + "}";
  return json + "]";
}

std::string data_set_json(const ListedDataSet& data_set) {
  const Flags flags = flags_of(data_set.label);
  const char* reason = reason_names(data_set.reason).json;
  const std::string created = creation_date_text(data_set.creation_date);
  // Text from the label goes through jis8_string, fixed words through quoted. The result stays on
  // one line and must end with the closing brace, because listing_data_set_json puts further
  // members right before it.
  return "{\"name\": " + jis8_string(data_set.name) +
         ", \"label\": {\"cylinder\": " + std::to_string(data_set.label_sector.cylinder) +
         ", \"head\": " + std::to_string(data_set.label_sector.head) +
         ", \"record\": " + std::to_string(data_set.label_sector.record) + ", \"half\": " + std::to_string(data_set.half) +
         "}, \"record_length\": " + std::to_string(data_set.record_length) +
         ", \"block_length\": " + std::to_string(data_set.block_length) +
         ", \"blocks\": " + std::to_string(data_set.blocks) + ", \"records\": " + std::to_string(data_set.records) +
         ", \"extent_begin\": " + jis8_string(data_set.extent_begin) +
         ", \"extent_end\": " + jis8_string(data_set.extent_end) +
         ", \"end_of_data\": " + jis8_string(data_set.end_of_data) +
         ", \"created\": " + or_null(created.empty() ? "" : quoted(created)) +
         ", \"bypass\": " + boolean(flags.bypass) + ", \"write_protect\": " + boolean(flags.write_protect) +
         ", \"multivolume\": " + boolean(flags.multivolume) + ", \"verdict\": " + quoted(verdict_name(data_set.verdict)) +
         ", \"reason\": " + (reason != nullptr ? quoted(reason) : "null") +
         ", \"code\": " + code_json(data_set.code) + ", \"sectors\": " + sectors_json(data_set.sectors) +
         ", \"first_bad\": " + (data_set.sectors.any_bad ? quoted(cchrr(data_set.sectors.first_bad)) : "null") +
         ", \"raw_label\": " + quoted(hex_of(data_set.raw_label.data(), data_set.raw_label.size())) +
         ", \"damaged_records\": " + damaged_records_json(data_set.damaged_records) +
         ", \"sources\": " + sources_json(data_set.sources) + "}";
}

}  // namespace

// "Image:" and the path with its format; of several images, each numbered as the From column names it.
void add_image_lines(ConsoleDocument& document, const Listing& listing) {
  const bool several = listing.images.size() > 1;
  for (std::size_t i = 0; i < listing.images.size(); ++i) {
    const Image::Source& image = listing.images[i];
    // One blank less from image 10 on keeps the heading at 10 columns: "Image 9:  " and "Image 10:
    // " are equally long.
    document.add_plain(several ? "Image " + std::to_string(i + 1) + (i + 1 < 10 ? ":  " : ": ") : "Image:    ");
    // Added apart from the rest of the line because a path is in the host's code, while the words
    // around it are plain characters.
    document.add_host(image.path);
    document.add_plain(image.format.empty() ? "\n"
                                            : " (" + image.format + (image.layout.empty() ? "" : ", " + image.layout) + ")\n");
  }
}

ConsoleDocument listing_text(const Listing& listing, std::size_t width) {
  ConsoleDocument document;
  add_image_lines(document, listing);
  std::string text;
  for (const auto& [heading, field] : {std::pair{"Volume:", volume_identifier_field}, std::pair{"Owner:", owner_field}}) {
    const std::string value = screen_text(without_trailing_blanks(field_text(listing.volume_label, field)));
    // The heading is filled up to 10 columns before a value. Without one, the heading stands alone
    // and leaves no blanks at the line end.
    text += value.empty() ? std::string(heading) + "\n" : std::string(heading) + std::string(10 - std::strlen(heading), ' ') + value + "\n";
  }
  text += diskette_text(listing.diskette);
  text += "Sectors:  " + std::to_string(listing.data_sector_size) + " bytes a data sector, " +
          std::to_string(listing.label_extension_count) + " label extension cylinders\n";
  if (!listing.missing_tracks.empty()) {
    text += "Missing:  tracks";
    for (const Listing::Track& track : listing.missing_tracks)
      text += " " + std::to_string(track.cylinder) + "/" + std::to_string(track.head);
    text += "\n";
  }
  std::vector<Row> rows;
  Row headings;
  for (const Column& column : columns) headings.emplace_back(column.heading);
  rows.push_back(headings);
  for (const ListedDataSet& data_set : listing.data_sets) rows.push_back(text_row(data_set, listing.images.size()));
  rows.push_back(totals_row(totals_of(listing), listing.data_sets.size()));
  std::vector<Column> shown(std::begin(columns), std::end(columns));
  // With one image the From column would say the same in every row. It must go from the headings
  // and from each row alike, or the later cells would stand under the wrong heading.
  if (listing.images.size() <= 1) {
    shown.erase(shown.begin() + from_column);
    for (Row& row : rows) row.erase(row.begin() + from_column);
  }
  std::string table = aligned(shown, rows);
  // The full table is made first, since its width depends on its cells. A width of 0 keeps it
  // whatever its size.
  if (width > 0 && widest_line(table) > width) table = compact_table(listing);
  // Only the lines above are broken to the width; a table broken at its blanks would lose its
  // columns.
  document.add_shift_jis(fitted(text, width) + "\n" + table);
  return document;
}

std::string listing_json(const Listing& listing) {
  // Names and text from outside pass through escaping or a fixed table of words. The blanks and
  // line ends are only for people who read the document.
  std::string json = "{\n  \"image\": " + host_string(listing.image) +
                     ",\n  \"format\": " + or_null(listing.format.empty() ? "" : quoted(listing.format)) +
                     ",\n  \"layout\": " + or_null(listing.layout.empty() ? "" : quoted(listing.layout)) +
                     ",\n  \"images\": " + images_json(listing.images) +
                     ",\n  \"volume\": {\"identifier\": " + volume_identifier_json(listing) +
                     ", \"owner\": " + jis8_string(owner_of(listing)) +
                     ", \"data_sector_size\": " + std::to_string(listing.data_sector_size) +
                     ", \"label_extension_cylinders\": " + std::to_string(listing.label_extension_count) +
                     ", \"raw_label\": " + quoted(hex_of(listing.raw_volume_label.data(), listing.raw_volume_label.size())) +
                     "},\n  " + diskette_json(listing.diskette) + ",\n  \"missing_tracks\": [";
  for (std::size_t i = 0; i < listing.missing_tracks.size(); ++i)
    json += (i > 0 ? ", " : "") + std::string("{\"cylinder\": ") + std::to_string(listing.missing_tracks[i].cylinder) +
            ", \"head\": " + std::to_string(listing.missing_tracks[i].head) + "}";
  json += "],\n  \"data_sets\": [";
  for (std::size_t i = 0; i < listing.data_sets.size(); ++i)
    json += (i > 0 ? ",\n    " : "\n    ") + data_set_json(listing.data_sets[i]);
  const Totals totals = totals_of(listing);
  json += std::string(listing.data_sets.empty() ? "" : "\n  ") + "],\n  \"totals\": {\"data_sets\": " +
          std::to_string(listing.data_sets.size()) + ", \"convert\": " + std::to_string(totals.convert) +
          ", \"pass\": " + std::to_string(totals.pass) + ", \"refuse\": " + std::to_string(totals.refuse) +
          ", \"blocks\": " + std::to_string(totals.blocks) + ", \"records\": " + std::to_string(totals.records) +
          ", \"sectors\": " + sectors_json(totals.sectors) + "}\n}\n";
  return json;
}

std::string volume_identifier_of(const Listing& listing) {
  // The trimming comes after the cut, so a blank within the identifier stays and only those at its
  // end go.
  return without_trailing_blanks(field_text(listing.volume_label, volume_identifier_field));
}
std::string owner_of(const Listing& listing) { return without_trailing_blanks(field_text(listing.volume_label, owner_field)); }
std::string creation_date_of(std::int32_t yymmdd) { return creation_date_text(yymmdd); }

std::string code_guess_text(const CodeGuess& code, std::string_view tie) {
  char confidence[16];
  std::snprintf(confidence, sizeof confidence, "%.2f", code.confidence);
  // A tie needs at least two codes in the list; with one or none the confidence is shown, for
  // instance 0.98 after the code's name.
  return std::string(kanji_code_name(code.guess)) + " " + (code.tie.size() > 1 ? std::string(tie) : confidence);
}

std::string listing_data_set_json(const ListedDataSet& data_set, std::string_view more_members) {
  std::string json = data_set_json(data_set);
  // The last character is the closing brace, and the new text goes before it: {"a": 1} with , "b":
  // 2 becomes {"a": 1, "b": 2}. The added text must bring its own comma; an empty one changes
  // nothing.
  json.insert(json.size() - 1, more_members);
  return json;
}

std::string volume_identifier_json(const Listing& listing) { return jis8_string(volume_identifier_of(listing)); }
