// The report page and its sector map: plain text made into SVG and HTML, every coordinate from
// the map's layout below.
#include "driver/report_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "base/jis8.h"
#include "base/utf8.h"
#include "driver/json_text.h"
#include "driver/listing.h"

namespace {

using namespace tarvexin;

// ---- text ----

void append_escaped(std::string& out, char c) {
  // Both quotes are replaced as well, because the same text goes into attribute values, such as
  // data-data-set, and not only between tags.
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: out += c;
  }
}

// Takes one UTF-16 unit, so only characters of the Basic Multilingual Plane. The buffer holds the
// longest such character, and put_utf8's result is the number of bytes to append; no terminating
// zero is involved.
void append_character(std::string& out, char16_t character) {
  char utf8[longest_utf8_of_bmp];
  out.append(utf8, put_utf8(character, utf8));
}

// No XML document may hold C0 controls or DEL, not even as references: their pictures stand in.
bool append_control_picture(std::string& out, std::uint8_t byte) {
  // Returns false with nothing appended for an ordinary byte, which the caller then has to append
  // itself. Tab and line feed are replaced too: 0x0A becomes U+240A, the picture at the same
  // distance from 0x2400. DEL lies outside that row and has its own picture.
  if (byte >= 0x20 && byte != 0x7F) return false;
  append_character(out, byte == 0x7F ? u'\u2421' : static_cast<char16_t>(0x2400 + byte));
  return true;
}

std::string escaped(std::string_view utf8) {
  std::string out;
  // Going byte by byte is enough: the bytes of a longer UTF-8 character are all 0x80 or above and
  // match none of the characters that need escaping.
  for (const char c : utf8) append_escaped(out, c);
  return out;
}

// JIS8 text of the diskette: katakana as U+FF61 to U+FF9F, a byte that names no character as U+FFFD.
std::string jis8_text(std::string_view jis8) {
  std::string out;
  for (const char c : jis8) {
    const auto byte = static_cast<std::uint8_t>(c);
    // The controls come first because they are below 0x80 and would otherwise pass through
    // append_escaped unchanged. What is left splits at 0x80 into ASCII, which may need escaping,
    // and bytes that jis8_character maps.
    if (append_control_picture(out, byte)) continue;
    if (byte < 0x80)
      append_escaped(out, c);
    else
      append_character(out, jis8_character(byte));
  }
  return out;
}

// Host text (a path): UTF-8 as it is; a byte that is no part of a character, a C1 control and
// U+FFFE and U+FFFF (which XML refuses too) as U+FFFD.
std::string host_text(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t length = utf8_character_length(text);
    // A length of 0 means that no character starts here. Taking one byte even then lets the loop
    // move on, so a broken byte costs one replacement character and the bytes after it are
    // examined afresh.
    const std::string_view character = text.substr(0, std::max<std::size_t>(length, 1));
    text.remove_prefix(character.size());
    if (length == 1) {
      if (!append_control_picture(out, static_cast<std::uint8_t>(character[0]))) append_escaped(out, character[0]);
    } else if (length == 0 || (character[0] == '\xC2' && static_cast<std::uint8_t>(character[1]) < 0xA0) ||
               character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
      // U+0080 to U+009F are the pairs C2 80 to C2 9F, which is why the test above looks at the
      // second byte only after C2. C2 A0 and what follows it are ordinary characters and are kept.
      append_character(out, u'\uFFFD');
    } else {
      out += character;
    }
  }
  return out;
}

// A word of the page in the user's language, escaped, each "%d" or "%s" in turn replaced by a
// value (already page text).
std::string said(const PageWords& words, EnglishText text_in_english, std::initializer_list<std::string> values = {}) {
  // The words are escaped before the values go in. The values are page text already, and escaping
  // them here would turn their "&amp;" into "&amp;amp;".
  std::string text = escaped(words(text_in_english));
  std::size_t from = 0;
  for (const std::string& value : values) {
    // The nearer of the two placeholders is taken whatever its letter; npos is the largest value,
    // so min passes over the one not found. Values fill the text from left to right, so a
    // translation has to keep the order of its placeholders.
    const std::size_t at = std::min(text.find("%d", from), text.find("%s", from));
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    // The search goes on behind the value put in, so a path that itself contains "%d" or "%s" is
    // not taken for a placeholder.
    from = at + value.size();
  }
  return text;
}

void append_integer(std::string& out, long long value) {
  // Room for the longest long long, 19 digits and a sign. to_chars writes no terminating zero and
  // returns the end, which bounds the append.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A coordinate to the hundredth, without the zeros a fraction ends in: 38, 31.2, 154.5.
void append_number(std::string& out, double value) {
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // Rounding once to whole hundredths lets the carry reach the integer part: 7.999 gives 800 and
  // shows as 8. 31.2 gives 3120, so 31, then the fraction 20, of which only the 2 is written. 0.05
  // keeps its inner zero.
  const long long hundredths = std::llround(value * 100);
  append_integer(out, hundredths / 100);
  if (const int fraction = static_cast<int>(hundredths % 100); fraction != 0) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
}

std::string number(double value) {
  std::string shown;
  append_number(shown, value);
  return shown;
}

// ---- the map's colours and words ----

// By SectorState: good is green, a deleted mark yellow, damage red and orange, nothing there grey.
constexpr const char* state_fills[] = {"#4caf50", "#fdd835", "#d7191c", "#f18d22", "#616161", "#9c27b0"};
// Position for position the same states as state_fills: the legend, the cells' titles and the
// tables index both by the value of SectorState, so a new state needs an entry in each.
constexpr EnglishText state_words[] = {english("good"),    english("deleted mark"),
                                       english("CRC error"), english("unreadable"),
                                       english("missing"), english("conflict between copies")};
// A good sector whose copy came from the second image, the third, the fourth, then again.
constexpr const char* later_image_fills[] = {"#1f78b4", "#00acc1", "#283593"};
constexpr const char* panel_fill = "#f7f7f2";
// Extents one after the other share their borders: their outlines and names take these in turn.
constexpr const char* outline_strokes[] = {"#1a237e", "#ad1457", "#004d40"};

const char* fill_of(const MappedSector& sector) {
  // Only a good sector shows which image it came from. Damage keeps the colour of its state
  // whatever the source, so that it does not vanish among the image colours. The source counts
  // from 0: source 1 takes the first colour here, source 4 the first again.
  if (sector.state == SectorState::good && sector.source > 0)
    return later_image_fills[(sector.source - 1) % std::size(later_image_fills)];
  return state_fills[static_cast<std::size_t>(sector.state)];
}

// ---- the map's layout ----

// A column of rows for each head, a row for each cylinder, the cells of a track sharing its
// width; beside each column a gutter for the names of the data sets; the legend below.
constexpr double margin = 8;
constexpr double axis_width = 30;  // the cylinder numbers
constexpr double column_width = 468;
constexpr double gutter_width = 90;
constexpr double column_gap = 14;
constexpr double heading_height = 18;
constexpr double row_height = 9;
// Leaves 2 units between one row's cells and the next. outline_path adds half of that above and
// below, so the lower edge of a row and the upper edge of the next fall on the same line.
constexpr double row_pitch = 11;
constexpr double cell_gap = 1;
constexpr double text_pitch = 11;
constexpr double legend_entry_width = 190;
constexpr double legend_pitch = 16;

struct LegendEntry {
  enum class Kind { fill, label_area, extent } kind;
  // Null for the kinds other than fill; legend_svg reads it for that kind alone.
  const char* fill;
  std::string words;  // page text
};

// Every coordinate of the map comes from here. The methods read the fields, so layout_of has to
// set them in order: the cylinders before map_bottom, and the width before the number of legend
// entries on a line.
struct Layout {
  int columns = 1;
  std::vector<int> cylinders;  // of the rows, ascending
  double width = 0;
  double map_bottom = 0;
  std::size_t legend_per_line = 1;
  double height = 0;

  // Head 0 starts at 8 + 30 = 38 and head 1 at 38 + 468 + 90 + 14 = 610. Asked for the head after
  // the last, it gives the place where another column would begin, from which layout_of gets the
  // width.
  double column_x(int head) const { return margin + axis_width + head * (column_width + gutter_width + column_gap); }
  double row_y(std::size_t row) const { return margin + heading_height + static_cast<double>(row) * row_pitch; }
  // For a cylinder without a row this is the row of the next higher one, or the number of rows
  // past the last. That makes it a count as well: the rows of all cylinders below the one given.
  std::size_t row_of(int cylinder) const {
    return static_cast<std::size_t>(std::lower_bound(cylinders.begin(), cylinders.end(), cylinder) - cylinders.begin());
  }
  double legend_x(std::size_t entry) const { return margin + static_cast<double>(entry % legend_per_line) * legend_entry_width; }
  double legend_y(std::size_t entry) const { return map_bottom + 14 + static_cast<double>(entry / legend_per_line) * legend_pitch; }
};

Layout layout_of(const SectorMap& map, std::size_t legend_entries) {
  Layout layout;
  for (const MappedTrack& track : map.tracks) {
    layout.columns = std::max(layout.columns, track.head + 1);
    // Only the last cylinder is compared, so the map's tracks have to come by ascending cylinder
    // with the heads of a cylinder side by side. The binary search in row_of depends on the same
    // order.
    if (layout.cylinders.empty() || layout.cylinders.back() != track.cylinder) layout.cylinders.push_back(track.cylinder);
  }
  // The last column has no gap behind it, only the margin. One column gives 610 - 14 + 8 = 604,
  // two give 1182 - 14 + 8 = 1176.
  layout.width = layout.column_x(layout.columns) - column_gap + margin;
  layout.map_bottom = layout.row_y(layout.cylinders.size());
  // A width of 604 leaves 588 between the margins and so 3 entries of 190, a width of 1176 leaves
  // room for 6. At least one keeps legend_x and legend_y from dividing by zero.
  layout.legend_per_line = std::max<std::size_t>(1, static_cast<std::size_t>((layout.width - 2 * margin) / legend_entry_width));
  // Measured from the line of the last entry. With 3 on a line, entry 5 of six stands on the
  // second line. The max keeps an empty legend from turning 0 - 1 into a huge index.
  layout.height = layout.legend_y(std::max<std::size_t>(legend_entries, 1) - 1) + 4 + margin;
  return layout;
}

struct CellBox {
  double x, width;
};

// The track must have at least one sector. A track of 26 gets cells 18 wide, one of 13 cells 36
// wide, so both fill the column. The box includes the gap to the next cell, which append_cell
// takes off when it draws.
CellBox cell_box(const MappedTrack& track, std::size_t index, const Layout& layout) {
  const double width = column_width / static_cast<double>(track.sectors.size());
  return {layout.column_x(track.head) + static_cast<double>(index) * width, width};
}

// ---- the extents ----

// A data set's part of one track: a run of its cells.
struct ExtentRow {
  std::size_t row;
  double left, right;
};

// Cylinder 5, head 1, record 26 give 5126. The numbers rise in the order of cylinder, head and
// record as long as the head has one digit and the record two, which is what lets extent_rows cut
// an extent with max and min.
constexpr std::int32_t place_number(int cylinder, int head, int record) { return cylinder * 1000 + head * 100 + record; }

// The rows of the extent in the column of a head, in order.
std::vector<ExtentRow> extent_rows(const SectorMap& map, const MappedExtent& extent, int head, const Layout& layout) {
  std::vector<ExtentRow> rows;
  for (const MappedTrack& track : map.tracks) {
    if (track.head != head || track.sectors.empty()) continue;
    const int count = static_cast<int>(track.sectors.size());
    // The extent is cut down to this track. One from 5003 to 6126 gives 5003 to 5026 on cylinder
    // 5, head 0, with 26 sectors, and 5101 to 5126 on head 1. A track outside the extent ends with
    // from above to and is left out.
    const std::int32_t from = std::max(extent.first.number, place_number(track.cylinder, head, 1));
    const std::int32_t to = std::min(extent.last.number, place_number(track.cylinder, head, count));
    if (from > to) continue;
    // The last two digits are the record, counted from 1, and the cells count from 0. This takes
    // the sectors of a track to stand in the order of their records, starting with record 1.
    const CellBox first = cell_box(track, static_cast<std::size_t>(from % 100 - 1), layout);
    const CellBox last = cell_box(track, static_cast<std::size_t>(to % 100 - 1), layout);
    // The gap lies at the right of each drawn cell, so moving both edges half a gap to the left
    // puts the outline equally far from the cells on either side. It also makes an extent's right
    // edge the left edge of the one that follows.
    rows.push_back({layout.row_of(track.cylinder), first.x - cell_gap / 2, last.x + last.width - cell_gap / 2});
  }
  return rows;
}

// The outline of the rows: one closed figure for each run of rows one under the other whose
// cells overlap, down its right side and up its left.
std::string outline_path(const std::vector<ExtentRow>& rows, const Layout& layout) {
  std::string path;
  const auto top = [&](std::size_t r) { return number(layout.row_y(rows[r].row) - (row_pitch - row_height) / 2); };
  const auto bottom = [&](std::size_t r) { return number(layout.row_y(rows[r].row) + row_height + (row_pitch - row_height) / 2); };
  for (std::size_t begin = 0; begin < rows.size();) {
    std::size_t end = begin + 1;
    // Two rows stay in one figure only if they are neighbours and share some width. Where an
    // extent starts late in one row and ends early in the next, the parts do not overlap, and
    // joining them would draw a line across cells that are not its own.
    while (end < rows.size() && rows[end].row == rows[end - 1].row + 1 && rows[end].left < rows[end - 1].right &&
           rows[end - 1].left < rows[end].right)
      ++end;
    // The figure starts at the upper left corner of the first row. For a single row the path is M
    // left top, H right, V bottom, H left, V top, Z. With more rows each H makes the step between
    // edges that differ.
    path += std::string(path.empty() ? "" : " ") + "M" + number(rows[begin].left) + " " + top(begin);
    for (std::size_t r = begin; r < end; ++r) path += " H" + number(rows[r].right) + " V" + bottom(r);
    // The decrement inside the condition runs r from end - 1 down to begin without the unsigned
    // index having to pass below 0.
    for (std::size_t r = end; r-- > begin;) path += " H" + number(rows[r].left) + " V" + top(r);
    path += " Z";
    begin = end;
  }
  return path;
}

// Used for the outline's id and for the link in the table. Both must pass the index in
// map.data_sets, not a count of what was drawn, or the links would lead to another data set.
std::string extent_id(std::size_t index) { return "extent-" + std::to_string(index + 1); }

// ---- the SVG ----

std::string text_element(double x, double y, const std::string& text, const char* anchor = nullptr) {
  // The text goes in as it is, so it has to be page text already, from said, jis8_text or plain
  // digits. Without an anchor x is the left end; "end" makes it the right end, as for the cylinder
  // numbers.
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\"" +
         (anchor != nullptr ? std::string(" text-anchor=\"") + anchor + "\"" : "") + ">" + text + "</text>\n";
}

std::vector<LegendEntry> legend_of(const SectorMap& map, const PageWords& words) {
  std::vector<LegendEntry> entries;
  for (std::size_t state = 0; state < std::size(state_words); ++state) {
    entries.push_back({LegendEntry::Kind::fill, state_fills[state], said(words, state_words[state])});
    // State 0 is good. With several images it splits into one entry for each, placed before the
    // next state: three images give "good, from image 1", "2" and "3" and then the deleted mark.
    // The colours come from fill_of, so the legend agrees with the cells.
    if (state == 0 && map.images > 1) entries.back().words = said(words, english("good, from image %d"), {"1"});
    for (std::size_t image = 1; state == 0 && image < map.images; ++image)
      entries.push_back({LegendEntry::Kind::fill, fill_of({0, SectorState::good, image}),
                         said(words, english("good, from image %d"), {std::to_string(image + 1)})});
  }
  if (map.labelled) {
    entries.push_back({LegendEntry::Kind::label_area, nullptr, said(words, english("label area"))});
    entries.push_back({LegendEntry::Kind::extent, nullptr, said(words, english("data set extent"))});
  }
  return entries;
}

std::string label_area_box(double x, double y, double width, double height) {
  return "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" fill=\"none\" stroke=\"#424242\" stroke-dasharray=\"3 2\"/>\n";
}

std::string legend_svg(const std::vector<LegendEntry>& entries, const Layout& layout) {
  std::string svg = "<g font-size=\"11\">\n";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    // y is the baseline of the words. The sample box starts 9 above it and is 10 high, so it
    // reaches 1 below the baseline and sits level with the letters.
    const double x = layout.legend_x(e), y = layout.legend_y(e);
    switch (entries[e].kind) {
      case LegendEntry::Kind::fill:
        svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - 9) + "\" width=\"16\" height=\"10\" fill=\"" +
               entries[e].fill + "\"/>\n";
        break;
      case LegendEntry::Kind::label_area: svg += label_area_box(x, y - 9, 16, 10); break;
      case LegendEntry::Kind::extent:
        svg += "<rect x=\"" + number(x) + "\" y=\"" + number(y - 9) + "\" width=\"16\" height=\"10\" fill=\"none\" stroke=\"" +
               outline_strokes[0] + "\" stroke-width=\"1.5\"/>\n";
        break;
    }
    svg += text_element(x + 22, y, entries[e].words);
  }
  return svg + "</g>\n";
}

// What the cells' titles say, said once for the map: each state, and with several images which.
struct CellWords {
  std::vector<std::string> states;
  std::vector<std::string> images;  // empty with one image
};

// Building these texts ahead keeps the lookup and the escaping out of the loop over the cells. An
// empty list of images is also the sign by which append_cell leaves out the source.
CellWords cell_words(const SectorMap& map, const PageWords& words) {
  CellWords said_once;
  for (const EnglishText state : state_words) said_once.states.push_back(said(words, state));
  for (std::size_t image = 0; map.images > 1 && image < map.images; ++image)
    said_once.images.push_back(said(words, english("(image %d)"), {std::to_string(image + 1)}));
  return said_once;
}

// Attributes appended piece by piece: a full map has thousands of cells.
void append_attribute(std::string& svg, const char* name, double value) {
  // Whole numbers such as cylinders and records arrive here through conversion to double, and
  // append_number writes them without a fraction.
  svg += ' ';
  svg += name;
  svg += "=\"";
  append_number(svg, value);
  svg += '"';
}

// The value is not escaped. The callers pass colours and names of states, not text from the
// diskette or the host.
void append_attribute(std::string& svg, const char* name, const char* value) {
  svg += ' ';
  svg += name;
  svg += "=\"";
  svg += value;
  svg += '"';
}

void append_cell(std::string& svg, const MappedTrack& track, std::size_t index, const Layout& layout,
                 const CellWords& words) {
  const MappedSector& sector = track.sectors[index];
  const CellBox box = cell_box(track, index, layout);
  svg += "<rect";
  append_attribute(svg, "x", box.x);
  append_attribute(svg, "y", layout.row_y(layout.row_of(track.cylinder)));
  append_attribute(svg, "width", box.width - cell_gap);
  append_attribute(svg, "height", row_height);
  append_attribute(svg, "fill", fill_of(sector));
  append_attribute(svg, "data-cylinder", track.cylinder);
  append_attribute(svg, "data-head", track.head);
  append_attribute(svg, "data-record", sector.record);
  append_attribute(svg, "data-status", sector_state_name(sector.state));
  // The attribute counts the images from 0, as the map does, while the title beside it counts them
  // from 1 for the reader.
  if (!words.images.empty()) append_attribute(svg, "data-source", static_cast<double>(sector.source));
  svg += "><title>";
  // The title reads like "5/1/26 good", and with several images "(image 2)" follows.
  for (const int part : {track.cylinder, track.head}) {
    append_integer(svg, part);
    svg += '/';
  }
  append_integer(svg, sector.record);
  svg += ' ';
  svg += words.states[static_cast<std::size_t>(sector.state)];
  if (!words.images.empty()) {
    svg += ' ';
    // The min keeps the index inside the list for a source beyond the number of images, which then
    // shows as the last one.
    svg += words.images[std::min(sector.source, words.images.size() - 1)];
  }
  svg += "</title></rect>\n";
}

// The outline a link leads to stands out: a style of the page, or of the SVG document alone.
constexpr const char* target_style = "path:target{stroke:#e6007e;stroke-width:3}";

std::string map_svg(const SectorMap& map, const PageWords& words, bool standalone) {
  const std::vector<LegendEntry> legend = legend_of(map, words);
  // The legend is made before anything is drawn because the height in the opening tag depends on
  // the number of its entries. From there on the order of output is the order of painting, later
  // parts over earlier ones: the panel, the label area, the cells, the outlines, the names and the
  // legend.
  const Layout layout = layout_of(map, legend.size());
  const std::string width = number(layout.width), height = number(layout.height);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
                    "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
  svg += "<title>" + said(words, english("Sector map")) + "</title>\n";
  // Inside the page the same rule stands in the page's own style, so it is added only for the
  // document that stands alone.
  if (standalone) svg += std::string("<style>") + target_style + "</style>\n";
  svg += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + panel_fill + "\"/>\n";
  svg += "<g font-family=\"sans-serif\" font-size=\"9\">\n";
  svg += "<g font-size=\"11\">\n";
  for (int head = 0; head < layout.columns; ++head)
    svg += text_element(layout.column_x(head), margin + 11, said(words, english("head %d"), {std::to_string(head)}));
  svg += "</g>\n";
  for (std::size_t row = 0; row < layout.cylinders.size(); ++row)
    svg += text_element(margin + axis_width - 4, layout.row_y(row) + 8, std::to_string(layout.cylinders[row]), "end");

  // Each column's gutter is taken from the top down: a name stands by its first row or below the
  // name before it, a line leading from its row to a name put lower.
  std::vector<double> gutter_free(static_cast<std::size_t>(layout.columns), 0);
  // The first name at row 0 has its baseline at 34 and leaves the gutter free from 45. A second
  // name for row 0 moves to 45 and gets a line back to its row; a name for row 1 belongs at 45
  // anyway and needs none. Names take their places in the order of the calls, for each head on its
  // own.
  const auto gutter_text = [&](int head, std::size_t row, const std::string& text, const char* colour) {
    double& free = gutter_free[static_cast<std::size_t>(head)];
    const double at = layout.row_y(row) + 8, y = std::max(at, free);
    free = y + text_pitch;
    const double x = layout.column_x(head) + column_width + 4;
    std::string svg;
    if (y > at)
      svg = "<path d=\"M" + number(x - 2) + " " + number(at - 3) + " L" + number(x + 6) + " " + number(y - 3) +
            "\" stroke=\"" + colour + "\" stroke-width=\"0.75\" fill=\"none\"/>\n";
    return svg + "<text x=\"" + number(x + (y > at ? 8 : 0)) + "\" y=\"" + number(y) + "\" fill=\"" + colour + "\">" +
           text + "</text>\n";
  };
  std::string gutters;
  if (map.labelled && map.label_cylinders > 0) {
    // The number of rows with a cylinder below label_cylinders, which is smaller than that value
    // when the map lacks some of them. With none there is no frame and no name.
    const std::size_t rows = layout.row_of(map.label_cylinders);
    for (int head = 0; head < layout.columns && rows > 0; ++head) {
      svg += label_area_box(layout.column_x(head) - 2, layout.row_y(0) - 2, column_width + 3,
                            static_cast<double>(rows) * row_pitch + 1);
      // Comes before the data sets' names, so the label area has the top of each gutter and the
      // others move down if need be.
      gutters += gutter_text(head, 0, said(words, english("label area")), "#424242");
    }
  }
  const CellWords said_once = cell_words(map, words);
  for (const MappedTrack& track : map.tracks)
    for (std::size_t index = 0; index < track.sectors.size(); ++index) append_cell(svg, track, index, layout, said_once);

  std::size_t drawn = 0;
  for (std::size_t d = 0; d < map.data_sets.size(); ++d) {
    const MappedExtent& extent = map.data_sets[d];
    // The colour follows the count of extents drawn, so one that is passed over does not make two
    // neighbours share a colour. The id still follows d, which extent_of also returns.
    const char* colour = outline_strokes[drawn % std::size(outline_strokes)];
    std::string path;
    for (int head = 0; head < layout.columns; ++head) {
      const std::vector<ExtentRow> rows = extent_rows(map, extent, head, layout);
      if (rows.empty()) continue;
      // The parts under all heads go into one path, so the title and the highlight of a link cover
      // the data set as a whole. Its name is repeated in the gutter of each head it touches, at
      // its first row there.
      path += std::string(path.empty() ? "" : " ") + outline_path(rows, layout);
      gutters += gutter_text(head, rows.front().row, jis8_text(extent.name), colour);
    }
    if (path.empty()) continue;
    ++drawn;
    svg += "<path id=\"" + extent_id(d) + "\" data-data-set=\"" + jis8_text(extent.name) + "\" d=\"" + path +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\"><title>" + jis8_text(extent.name) +
           " " + cchrr(extent.first.number) + "-" + cchrr(extent.last.number) + "</title></path>\n";
  }
  // The names were gathered apart while the outlines were drawn, and go in after them so that no
  // outline covers a name or its leading line.
  svg += gutters;
  svg += legend_svg(legend, layout);
  return svg + "</g>\n</svg>\n";
}

// ---- the page ----

constexpr const char* page_style =
    "body{font-family:sans-serif;color:#212121;background:#fff;margin:20px;max-width:1200px}"
    "h1{font-size:20px;margin:0 0 12px}h2{font-size:16px;margin:24px 0 8px}"
    "dl{display:grid;grid-template-columns:max-content 1fr;gap:2px 12px;margin:0}"
    "dt{font-weight:bold}dd{margin:0;overflow-wrap:anywhere}"
    "table{border-collapse:collapse;font-size:13px}"
    "th,td{border:1px solid #bdbdbd;padding:2px 6px;text-align:left;vertical-align:top}"
    "th{background:#eeeeee}td{white-space:nowrap}td.number{text-align:right}td.text{white-space:normal}"
    "svg{display:block;max-width:100%;height:auto}";

// A cell of a table: kept on one line (a number right-aligned), or text that wraps at its blanks.
enum class CellKind { plain, number, text };

std::string cell(const std::string& text, CellKind kind = CellKind::plain) {
  // In the order of CellKind, whose value is the index. The text is put in unescaped and must be
  // page text.
  constexpr const char* openings[] = {"<td>", "<td class=\"number\">", "<td class=\"text\">"};
  return openings[static_cast<int>(kind)] + text + "</td>";
}

// Without a listing the volume, the owner and the diskette type are left out, and the images, the
// date and the version still appear. Images are numbered only when there are several.
std::string header_html(const ReportRun& run, const Listing* listing, const PageWords& words) {
  std::string html = "<dl>\n";
  const auto entry = [&](const std::string& term, const std::string& value) {
    html += "<dt>" + term + "</dt><dd>" + value + "</dd>\n";
  };
  for (std::size_t i = 0; i < run.images.size(); ++i) {
    const Image::Source& image = run.images[i];
    std::string format = escaped(image.format);
    if (!image.layout.empty()) format += ", " + escaped(image.layout);
    // The path goes through host_text and not escaped, since a host path may contain bytes that
    // are no UTF-8.
    entry(run.images.size() > 1 ? said(words, english("Image %d"), {std::to_string(i + 1)}) : said(words, english("Image")),
          host_text(image.path) + " (" + format + ")");
  }
  if (listing != nullptr) {
    entry(said(words, english("Volume")), jis8_text(volume_identifier_of(*listing)));
    entry(said(words, english("Owner")), jis8_text(owner_of(*listing)));
    const std::string type = escaped(listing->diskette.type);
    entry(said(words, english("Diskette type")), listing->diskette.sides == 1
                                            ? said(words, english("Diskette %s, one side"), {type})
                                            : said(words, english("Diskette %s, %d sides"), {type, std::to_string(listing->diskette.sides)}));
  }
  entry(said(words, english("Date of the run")), escaped(run.date));
  entry(said(words, english("tarvexin version")), escaped(run.version));
  return html + "</dl>\n";
}

std::string sector_counts_text(const SectorCounts& sectors, const PageWords& words) {
  // A sector whose copies conflict is counted in good as well, so it is taken off there and shown
  // once under its own state: 100 good with 3 in conflict read as 97 and 3.
  const std::pair<std::int64_t, SectorState> counts[] = {
      {sectors.good - sectors.conflict, SectorState::good}, {sectors.deleted, SectorState::deleted},
      {sectors.crc_error, SectorState::crc_error},          {sectors.unreadable, SectorState::unreadable},
      {sectors.missing, SectorState::missing},              {sectors.conflict, SectorState::conflict},
  };
  std::string text = std::to_string(sectors.total);
  // The colon stands only between the total and the first count that is not 0; after that the
  // separator is a comma. With all counts 0 the total stands alone.
  const char* separator = ": ";
  for (const auto& [count, state] : counts) {
    if (count == 0) continue;
    text += separator + said(words, state_words[static_cast<std::size_t>(state)]) + " " + std::to_string(count);
    separator = ", ";
  }
  return text;
}

// By Verdict and by Reason (none and a name that differs say nothing).
constexpr EnglishText verdict_words[] = {english("convert"), english("pass over"), english("refuse")};
constexpr EnglishText reason_words[] = {{""}, {""}, english("no block or record length"), english("a negative length field"),
                                        english("no record length, block over 32767")};

std::string code_text(const std::optional<CodeGuess>& code, const PageWords& words) {
  return code ? code_guess_text(*code, said(words, english("tie"))) : "&#8211;";
}

// Each run of records a salvaging conversion would write damaged, with the sector and how it
// reads; without one, the first sector that does not read.
std::string damage_text(const ListedDataSet& data_set, const PageWords& words) {
  // With no damaged records, a bad sector may still lie in the extent, and its place is then given
  // without a record number. A dash means that neither was found.
  if (data_set.damaged_records.empty()) return data_set.sectors.any_bad ? cchrr(data_set.sectors.first_bad) : "&#8211;";
  std::string text;
  for (const DamagedRecords& run : data_set.damaged_records) {
    if (!text.empty()) text += "<br>";
    text += std::to_string(run.first_record);
    // Records 12 to 15 show as a range, a single damaged record 12 as just that number.
    if (run.last_record != run.first_record) text += "&#8211;" + std::to_string(run.last_record);
    const SectorState state = run.kind == DamageKind::crc_error ? SectorState::crc_error : SectorState::unreadable;
    text += " (" + cchrr(run.place.number) + " " + said(words, state_words[static_cast<std::size_t>(state)]) + ")";
  }
  return text;
}

// The images the data set's sectors come from, counted from 1.
std::string sources_text(const ListedDataSet& data_set) {
  std::vector<std::size_t> images;
  // An image can supply several separate runs, so each is taken once and the list sorted
  // afterwards: runs from images 2, 0 and 2 show as "1, 3".
  for (const ListedDataSet::SectorSource& run : data_set.sources)
    if (std::find(images.begin(), images.end(), run.image) == images.end()) images.push_back(run.image);
  std::sort(images.begin(), images.end());
  std::string text;
  for (const std::size_t image : images) text += (text.empty() ? "" : ", ") + std::to_string(image + 1);
  return text.empty() ? "&#8211;" : text;
}

// The place on the map of the extent that the listed data set's label gives, if drawn.
std::optional<std::size_t> extent_of(const SectorMap& map, const ListedDataSet& data_set) {
  for (std::size_t index = 0; index < map.data_sets.size(); ++index) {
    const MappedExtent& extent = map.data_sets[index];
    // The sector alone does not identify a label, so the half has to agree too. An extent whose
    // first place comes after its last gives no link: extent_rows finds no cells for it, and no
    // outline with that id exists.
    if (extent.label_sector.number == data_set.label_sector.number && extent.half == data_set.half)
      return extent.first.number <= extent.last.number ? std::optional(index) : std::nullopt;
  }
  return std::nullopt;
}

std::string data_set_row(const ListedDataSet& data_set, const SectorMap& map, const PageWords& words) {
  const bool several_images = map.images > 1;
  std::string name = jis8_text(data_set.name);
  if (const auto index = extent_of(map, data_set)) name = "<a href=\"#" + extent_id(*index) + "\">" + name + "</a>";
  std::string verdict = said(words, verdict_words[static_cast<std::size_t>(data_set.verdict)]);
  // The index is checked before the table is read, so a reason beyond the end of the table adds no
  // words and the verdict stands alone.
  if (const std::size_t reason = static_cast<std::size_t>(data_set.reason); reason < std::size(reason_words) &&
                                                                            reason_words[reason].msgid[0] != '\0')
    verdict += ": " + said(words, reason_words[reason]);
  // The cells follow the order of the headings in data_set_table. The images cell depends on the
  // same test of map.images as its heading; changing one without the other would shift the columns
  // behind it.
  return "<tr>" + cell(name) + cell(cchrr(data_set.label_sector.number) + "." + std::to_string(data_set.half)) +
         cell(std::to_string(data_set.record_length), CellKind::number) + cell(std::to_string(data_set.block_length), CellKind::number) +
         cell(jis8_text(data_set.extent_begin) + "&#8211;" + jis8_text(data_set.extent_end)) +
         cell(jis8_text(data_set.end_of_data)) + cell(std::to_string(data_set.records), CellKind::number) +
         cell(code_text(data_set.code, words)) + cell(escaped(creation_date_of(data_set.creation_date))) +
         cell(sector_counts_text(data_set.sectors, words), CellKind::text) +
         (several_images ? cell(sources_text(data_set)) : "") + cell(damage_text(data_set, words), CellKind::text) +
         cell(verdict, CellKind::text) + "</tr>\n";
}

std::string data_set_table(const Listing& listing, const SectorMap& map, const PageWords& words) {
  if (listing.data_sets.empty()) return "<p>" + said(words, english("The label area holds no data set.")) + "</p>\n";
  constexpr EnglishText headings[] = {
      english("Name"),    english("Label"),   english("Record length"), english("Block length"), english("Extent"),
      english("End of data"), english("Records"), english("Code"),  english("Created"),  english("Sectors"),
      english("Images"),  english("Damaged records"), english("Verdict")};
  // The place of "Images" in the list above, counted from 0; it moves when a heading is put in
  // before it.
  constexpr std::size_t images_heading = 10;
  std::string html = "<table>\n<tr>";
  for (std::size_t h = 0; h < std::size(headings); ++h)
    if (map.images > 1 || h != images_heading) html += "<th>" + said(words, headings[h]) + "</th>";
  html += "</tr>\n";
  for (const ListedDataSet& data_set : listing.data_sets) html += data_set_row(data_set, map, words);
  return html + "</table>\n";
}

std::string track_text(const MappedTrack& track) { return std::to_string(track.cylinder) + "/" + std::to_string(track.head); }

// The tracks in runs of one rate and one count of revolutions.
std::string flux_table(const SectorMap& map, const PageWords& words) {
  std::string html = "<table>\n<tr><th>" + said(words, english("Tracks")) + "</th><th>" + said(words, english("Data rate")) + "</th><th>" +
                     said(words, english("Revolutions decoded")) + "</th></tr>\n";
  for (std::size_t begin = 0; begin < map.tracks.size();) {
    const MappedTrack& first = map.tracks[begin];
    // Each run holds at least its first track, so begin moves on every time. The tracks are
    // compared with the first of the run, and a change of either value starts a new row, even if
    // an earlier row had the same pair.
    std::size_t end = begin + 1;
    while (end < map.tracks.size() && map.tracks[end].data_rate == first.data_rate &&
           map.tracks[end].revolutions == first.revolutions)
      ++end;
    const std::string tracks = end - begin == 1 ? track_text(first) : track_text(first) + "&#8211;" + track_text(map.tracks[end - 1]);
    // A rate of 0 shows as a dash instead of a speed.
    const std::string rate = first.data_rate == 0 ? "&#8211;" : said(words, english("%d kbit/s"), {std::to_string(first.data_rate)});
    html += "<tr>" + cell(tracks) + cell(rate, CellKind::number) + cell(std::to_string(first.revolutions), CellKind::number) + "</tr>\n";
    begin = end;
  }
  return html + "</table>\n";
}

}  // namespace

// Fits PageWords and hands back the text untranslated, for a report in English whatever the user's
// language.
std::string english_words(EnglishText text) { return text.msgid; }

std::string report_svg(const SectorMap& map, const PageWords& words) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + map_svg(map, words, true);
}

std::string report_html(const ReportRun& run, const SectorMap& map, const Listing* listing, const PageWords& words) {
  // Made page text here once, because said puts its values in without escaping them. A run without
  // images leaves the name in the title empty.
  const std::string path = run.images.empty() ? std::string() : host_text(run.images.front().path);
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + escaped(run.language) + "\">\n<head>\n<meta charset=\"utf-8\">\n" +
                     "<title>" + said(words, english("tarvexin report: %s"), {path}) + "</title>\n<style>" + page_style +
                     target_style + "</style>\n</head>\n<body>\n<h1>" + said(words, english("tarvexin report: %s"), {path}) + "</h1>\n";
  html += header_html(run, listing, words);
  html += "<h2>" + said(words, english("Sector map")) + "</h2>\n";
  if (!map.labelled)
    html += "<p>" + said(words, english("The labels could not be read: each track as the image holds it.")) + "</p>\n";
  // The map stands within the page itself and not as a linked picture, so the links of the table
  // can reach the outlines by their ids.
  html += map_svg(map, words, false);
  if (listing != nullptr) html += "<h2>" + said(words, english("Data sets")) + "</h2>\n" + data_set_table(*listing, map, words);
  // One track with decoded revolutions is enough for the section, and the table then covers all
  // tracks, those with none included.
  if (std::any_of(map.tracks.begin(), map.tracks.end(), [](const MappedTrack& track) { return track.revolutions > 0; }))
    html += "<h2>" + said(words, english("Flux")) + "</h2>\n" + flux_table(map, words);
  return html + "</body>\n</html>\n";
}
