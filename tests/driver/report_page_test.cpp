// The report's SVG and page made from map and listing values: a track's cells, the outlines of
// extents over rows and heads, names and paths as text, several images, the words in the user's
// language, the data set table and the flux tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/report_page.h"

namespace {

using tarvexin::MappedSector;
using tarvexin::MappedTrack;
using tarvexin::SectorMap;
using tarvexin::SectorState;

MappedTrack track_of(int cylinder, int head, std::vector<SectorState> states, std::size_t source = 0) {
  MappedTrack track{cylinder, head, false, 256, 0, 0, {}};
  for (std::size_t r = 0; r < states.size(); ++r) track.sectors.push_back({static_cast<int>(r + 1), states[r], source});
  return track;
}

// Cylinders of two heads, each track of four good sectors, the label area on cylinder 0.
SectorMap labelled_map(int cylinders) {
  SectorMap map;
  map.labelled = true;
  map.label_cylinders = 1;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder)
    for (int head = 0; head < 2; ++head) map.tracks.push_back(track_of(cylinder, head, std::vector(4, SectorState::good)));
  return map;
}

tarvexin::SectorPlace place(int cylinder, int head, int record) {
  return {cylinder * 1000 + head * 100 + record, cylinder, head, record};
}

tarvexin::MappedExtent extent(std::string name, int label_record, tarvexin::SectorPlace first, tarvexin::SectorPlace last) {
  return {std::move(name), place(0, 0, label_record), 0, first, last};
}

std::string path_of(const std::string& svg, const std::string& name) {
  const std::string attributes = "\" data-data-set=\"" + name + "\" d=\"";
  const std::size_t at = svg.find(attributes);
  if (at == std::string::npos || svg.rfind("<path id=\"extent-", at) == std::string::npos) return "(none)";
  const std::size_t from = at + attributes.size();
  return svg.substr(from, svg.find('"', from) - from);
}

// The page's text outside its markup, its style and the words in brackets.
std::string text_outside_words(const std::string& page) {
  std::string text;
  const std::size_t style = page.find("<style>"), style_end = page.find("</style>");
  char closing = '\0';
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (i >= style && i < style_end) continue;
    if (closing != '\0') {
      if (page[i] == closing) closing = '\0';
      continue;
    }
    if (page[i] == '<' || page[i] == '[') {
      closing = page[i] == '<' ? '>' : ']';
      text += ' ';
      continue;
    }
    text += page[i];
  }
  return text;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A single track is a map too: its row, its three cells, the legend of six states below.
TEST(ReportPage, OneTrackIsOneRowOfCellsAndTheLegend) {
  SectorMap map;
  map.tracks.push_back(track_of(0, 0, {SectorState::good, SectorState::crc_error, SectorState::missing}));
  EXPECT_EQ(report_svg(map, english_words),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"604\" height=\"79\" viewBox=\"0 0 604 79\">\n"
            "<title>Sector map</title>\n"
            "<style>path:target{stroke:#e6007e;stroke-width:3}</style>\n"
            "<rect width=\"604\" height=\"79\" fill=\"#f7f7f2\"/>\n"
            "<g font-family=\"sans-serif\" font-size=\"9\">\n"
            "<g font-size=\"11\">\n"
            "<text x=\"38\" y=\"19\">head 0</text>\n"
            "</g>\n"
            "<text x=\"34\" y=\"34\" text-anchor=\"end\">0</text>\n"
            "<rect x=\"38\" y=\"26\" width=\"155\" height=\"9\" fill=\"#4caf50\" data-cylinder=\"0\" data-head=\"0\" "
            "data-record=\"1\" data-status=\"good\"><title>0/0/1 good</title></rect>\n"
            "<rect x=\"194\" y=\"26\" width=\"155\" height=\"9\" fill=\"#d7191c\" data-cylinder=\"0\" data-head=\"0\" "
            "data-record=\"2\" data-status=\"crc_error\"><title>0/0/2 CRC error</title></rect>\n"
            "<rect x=\"350\" y=\"26\" width=\"155\" height=\"9\" fill=\"#616161\" data-cylinder=\"0\" data-head=\"0\" "
            "data-record=\"3\" data-status=\"missing\"><title>0/0/3 missing</title></rect>\n"
            "<g font-size=\"11\">\n"
            "<rect x=\"8\" y=\"42\" width=\"16\" height=\"10\" fill=\"#4caf50\"/>\n"
            "<text x=\"30\" y=\"51\">good</text>\n"
            "<rect x=\"198\" y=\"42\" width=\"16\" height=\"10\" fill=\"#fdd835\"/>\n"
            "<text x=\"220\" y=\"51\">deleted mark</text>\n"
            "<rect x=\"388\" y=\"42\" width=\"16\" height=\"10\" fill=\"#d7191c\"/>\n"
            "<text x=\"410\" y=\"51\">CRC error</text>\n"
            "<rect x=\"8\" y=\"58\" width=\"16\" height=\"10\" fill=\"#f18d22\"/>\n"
            "<text x=\"30\" y=\"67\">unreadable</text>\n"
            "<rect x=\"198\" y=\"58\" width=\"16\" height=\"10\" fill=\"#616161\"/>\n"
            "<text x=\"220\" y=\"67\">missing</text>\n"
            "<rect x=\"388\" y=\"58\" width=\"16\" height=\"10\" fill=\"#9c27b0\"/>\n"
            "<text x=\"410\" y=\"67\">conflict between copies</text>\n"
            "</g>\n"
            "</g>\n"
            "</svg>\n");
}

// An extent is outlined in each head's column by one figure for rows whose cells overlap, and
// by figures of their own for rows that only touch at a corner.
TEST(ReportPage, AnExtentIsOutlinedOverItsRowsInEachHead) {
  SectorMap map = labelled_map(3);
  map.data_sets = {
      extent("STAIRS", 8, place(0, 0, 2), place(2, 0, 3)),
      extent("CORNER", 9, place(0, 0, 3), place(1, 0, 2)),
      extent("ONEHEAD", 10, place(2, 1, 1), place(2, 1, 4)),
      extent("BACKWARD", 11, place(2, 0, 3), place(0, 0, 1)),
      extent("PASTMAP", 12, place(5, 0, 1), place(5, 0, 4)),
  };
  const std::string svg = report_svg(map, english_words);
  EXPECT_EQ(path_of(svg, "STAIRS"),
            "M154.5 25 H505.5 V36 H505.5 V47 H388.5 V58 H37.5 V47 H37.5 V36 H154.5 V25 Z "
            "M609.5 25 H1077.5 V36 H1077.5 V47 H609.5 V36 H609.5 V25 Z");
  EXPECT_EQ(path_of(svg, "CORNER"),
            "M271.5 25 H505.5 V36 H271.5 V25 Z M37.5 36 H271.5 V47 H37.5 V36 Z M609.5 25 H1077.5 V36 H609.5 V25 Z");
  EXPECT_EQ(path_of(svg, "ONEHEAD"), "M609.5 47 H1077.5 V58 H609.5 V47 Z");
  EXPECT_EQ(path_of(svg, "BACKWARD"), "(none)");
  EXPECT_EQ(path_of(svg, "PASTMAP"), "(none)");
  EXPECT_EQ(count_of(svg, "data-data-set="), 3u);
  // Outlines and names take their colours in turn; the label area's name stands first in each
  // gutter, and a name pushed below its row has a line leading to it.
  EXPECT_NE(svg.find("<path id=\"extent-2\" data-data-set=\"CORNER\""), std::string::npos);
  EXPECT_NE(svg.find("\" fill=\"none\" stroke=\"#ad1457\" stroke-width=\"1.5\"><title>CORNER 00003-01002</title></path>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"510\" y=\"34\" fill=\"#424242\">label area</text>"), std::string::npos);
  EXPECT_NE(svg.find("<path d=\"M508 31 L516 42\" stroke=\"#1a237e\" stroke-width=\"0.75\" fill=\"none\"/>\n"
                     "<text x=\"518\" y=\"45\" fill=\"#1a237e\">STAIRS</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"1090\" y=\"67\" fill=\"#004d40\">ONEHEAD</text>"), std::string::npos);
  // The label cylinder boxed in each column.
  EXPECT_EQ(count_of(svg, "<rect x=\"36\" y=\"24\" width=\"471\" height=\"12\" fill=\"none\" stroke=\"#424242\" "
                          "stroke-dasharray=\"3 2\"/>"),
            1u);
  EXPECT_EQ(count_of(svg, "stroke-dasharray"), 3u);  // the two columns and the legend
}

// Names are the diskette's JIS8 and paths the host's bytes, made into text an XML document may
// hold: markup escaped, katakana as such, a control character as its picture, a byte that is no
// character U+FFFD.
TEST(ReportPage, NamesAndPathsBecomeTextEveryXmlReaderTakes) {
  SectorMap map = labelled_map(2);
  map.data_sets = {extent("A&<\"'\xB1\x1B\x7F\x90", 8, place(1, 0, 1), place(1, 0, 2))};
  tarvexin::Listing listing;
  tarvexin::ListedDataSet row;
  row.name = map.data_sets[0].name;
  row.label_sector = place(0, 0, 8);
  listing.data_sets.push_back(row);
  const ReportRun run{{{"dir/\xFF\x1B\xC2\x85\xEF\xBF\xBE\xE6\x97\xA5.imd", "IMD", ""}}, "2026-12-21 06:30", "9.9.9"};
  const std::string page = report_html(run, map, &listing, english_words);
  const std::string name = "A&amp;&lt;&quot;&#39;\xEF\xBD\xB1\xE2\x90\x9B\xE2\x90\xA1\xEF\xBF\xBD";
  EXPECT_NE(page.find("data-data-set=\"" + name + "\""), std::string::npos);
  EXPECT_NE(page.find("<a href=\"#extent-1\">" + name + "</a>"), std::string::npos);
  const std::string path = "dir/\xEF\xBF\xBD\xE2\x90\x9B\xEF\xBF\xBD\xEF\xBF\xBD\xE6\x97\xA5.imd";
  EXPECT_NE(page.find("<dt>Image</dt><dd>" + path + " (IMD)</dd>"), std::string::npos);
  EXPECT_NE(page.find("<title>tarvexin report: " + path + "</title>"), std::string::npos);
  for (const char c : page) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

// With several images each cell names the image its copy came from, and a good copy of a later
// image has a colour of its own in the legend; with one image no cell names one.
TEST(ReportPage, SeveralImagesNameEachCellsSource) {
  SectorMap map;
  map.images = 3;
  map.tracks.push_back(track_of(0, 0, {SectorState::good}, 0));
  map.tracks.push_back(track_of(1, 0, {SectorState::good}, 1));
  map.tracks.push_back(track_of(2, 0, {SectorState::crc_error}, 2));
  const std::string svg = report_svg(map, english_words);
  EXPECT_NE(svg.find("fill=\"#4caf50\" data-cylinder=\"0\" data-head=\"0\" data-record=\"1\" data-status=\"good\" "
                     "data-source=\"0\"><title>0/0/1 good (image 1)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("fill=\"#1f78b4\" data-cylinder=\"1\" data-head=\"0\" data-record=\"1\" data-status=\"good\" "
                     "data-source=\"1\"><title>1/0/1 good (image 2)</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("fill=\"#d7191c\" data-cylinder=\"2\" data-head=\"0\" data-record=\"1\" data-status=\"crc_error\" "
                     "data-source=\"2\"><title>2/0/1 CRC error (image 3)</title>"),
            std::string::npos);
  for (const char* entry : {"fill=\"#4caf50\"/>\n<text x=\"30\" y=\"73\">good, from image 1</text>",
                            "fill=\"#1f78b4\"/>\n<text x=\"220\" y=\"73\">good, from image 2</text>",
                            "fill=\"#00acc1\"/>\n<text x=\"410\" y=\"73\">good, from image 3</text>"})
    EXPECT_NE(svg.find(entry), std::string::npos) << entry;
  map.images = 1;
  EXPECT_EQ(report_svg(map, english_words).find("data-source"), std::string::npos);
}

tarvexin::Listing listing_of_one(tarvexin::Verdict verdict, tarvexin::Reason reason) {
  tarvexin::Listing listing;
  listing.volume_label.fill(' ');
  std::copy_n("VOL1ACME  ", 10, listing.volume_label.begin());
  listing.diskette.type = "2D";
  tarvexin::ListedDataSet row;
  row.name = "PAYROLL";
  row.label_sector = place(0, 0, 8);
  row.verdict = verdict;
  row.reason = reason;
  row.record_length = 80;
  row.block_length = 800;
  row.creation_date = 910315;
  row.extent_begin = "01001";
  row.extent_end = "01004";
  row.end_of_data = "01003";
  row.records = 20;
  row.sectors = {.total = 2, .good = 1, .crc_error = 1, .any_bad = true, .first_bad = 1002};
  row.code = tarvexin::CodeGuess{tarvexin::KanjiCode::JEF, 0.875, {tarvexin::KanjiCode::JEF}, {}};
  listing.data_sets.push_back(row);
  return listing;
}

// Every word of the page goes through the words the caller gives, the page's language too;
// what is left outside them is the diskette's and the host's own text, numbers and codes.
TEST(ReportPage, EveryWordIsTheUsersLanguage) {
  SectorMap map = labelled_map(2);
  map.data_sets = {extent("PAYROLL", 8, place(1, 0, 1), place(1, 0, 4))};
  map.tracks[2].revolutions = 3;
  map.tracks[2].data_rate = 500;
  tarvexin::Listing listing = listing_of_one(tarvexin::Verdict::refuse, tarvexin::Reason::negative_field);
  listing.data_sets[0].code->tie = {tarvexin::KanjiCode::JEF, tarvexin::KanjiCode::KEIS};
  const ReportRun run{{{"disk.imd", "IMD", ""}, {"disk.scp", "SCP", ""}}, "2026-12-21 06:30", "9.9.9", "ja"};
  const PageWords bracketed = [](EnglishText text) { return std::string("[") + text.msgid + "]"; };
  const std::string page = report_html(run, map, &listing, bracketed);
  EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
  std::string text = text_outside_words(page);
  for (const std::string own : {"disk.imd", "disk.scp"})
    for (std::size_t at; (at = text.find(own)) != std::string::npos;) text.replace(at, own.size(), " ");
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }), 0) << text;
  for (const char* word : {"[Sector map]", "[Data sets]", "[Flux]", "[Image 2]", "[tie]", "[refuse]",
                           "[a negative length field]", "[good]", "[head 1]", "[Diskette 2D, 2 sides]", "[500 kbit/s]"})
    EXPECT_NE(page.find(word), std::string::npos) << word;
}

TEST(ReportPage, TheTableListsEachDataSetLinkedToItsExtent) {
  SectorMap map = labelled_map(2);
  map.data_sets = {extent("PAYROLL", 8, place(1, 0, 1), place(1, 0, 4))};
  const tarvexin::Listing listing = listing_of_one(tarvexin::Verdict::convert, tarvexin::Reason::none);
  const ReportRun run{{{"disk.imd", "IMD", ""}}, "2026-12-21 06:30", "9.9.9"};
  const std::string page = report_html(run, map, &listing, english_words);
  EXPECT_NE(page.find("<tr><td><a href=\"#extent-1\">PAYROLL</a></td><td>00008.0</td><td class=\"number\">80</td>"
                      "<td class=\"number\">800</td><td>01001&#8211;01004</td><td>01003</td><td class=\"number\">20</td>"
                      "<td>JEF 0.88</td><td>1991-03-15</td><td class=\"text\">2: good 1, CRC error 1</td>"
                      "<td class=\"text\">01002</td><td class=\"text\">convert</td></tr>\n"),
            std::string::npos);
  EXPECT_NE(page.find("<dt>Volume</dt><dd>ACME</dd>\n"), std::string::npos);
  EXPECT_NE(page.find("<dt>Diskette type</dt><dd>Diskette 2D, 2 sides</dd>\n"
                      "<dt>Date of the run</dt><dd>2026-12-21 06:30</dd>\n<dt>tarvexin version</dt><dd>9.9.9</dd>\n"),
            std::string::npos);
  tarvexin::Listing one_side = listing;
  one_side.diskette.sides = 1;
  EXPECT_NE(report_html(run, map, &one_side, english_words).find("<dd>Diskette 2D, one side</dd>"), std::string::npos);
  // A label whose extent is drawn nowhere has its row, without a link; no flux, no flux table.
  map.data_sets[0].last = place(0, 0, 1);
  const std::string unlinked = report_html(run, map, &listing, english_words);
  EXPECT_NE(unlinked.find("<tr><td>PAYROLL</td>"), std::string::npos);
  EXPECT_EQ(unlinked.find("<h2>Flux</h2>"), std::string::npos);
  // Without a listing the page holds the map alone; a map without labels says why.
  SectorMap unlabelled;
  unlabelled.tracks.push_back(track_of(0, 0, {SectorState::good}));
  const std::string alone = report_html(run, unlabelled, nullptr, english_words);
  EXPECT_EQ(alone.find("<h2>Data sets</h2>"), std::string::npos);
  EXPECT_EQ(alone.find("<dt>Volume</dt>"), std::string::npos);
  EXPECT_NE(alone.find("<p>The labels could not be read: each track as the image holds it.</p>"), std::string::npos);
  EXPECT_EQ(alone.find("stroke-dasharray"), std::string::npos);  // no label area, nor in the legend
}

// Of several images the table names those each data set's sectors come from; the records a
// salvaging conversion would write damaged are told run by run, with the sector that damages them.
TEST(ReportPage, TheTableTellsTheImagesAndTheDamagedRecords) {
  SectorMap map = labelled_map(2);
  map.images = 2;
  map.data_sets = {extent("PAYROLL", 8, place(1, 0, 1), place(1, 0, 4))};
  tarvexin::Listing listing = listing_of_one(tarvexin::Verdict::convert, tarvexin::Reason::none);
  tarvexin::ListedDataSet& row = listing.data_sets[0];
  row.damaged_records = {{3, 3, place(1, 0, 2), tarvexin::DamageKind::crc_error},
                         {11, 20, place(1, 0, 3), tarvexin::DamageKind::unreadable}};
  row.sources = {{place(1, 0, 1), place(1, 0, 1), 1}, {place(1, 0, 2), place(1, 0, 2), 0}, {place(1, 0, 3), place(1, 0, 3), 1}};
  row.sectors = {.total = 3, .good = 1, .crc_error = 1, .unreadable = 1, .any_bad = true, .first_bad = 1002};
  const ReportRun run{{{"one.imd", "IMD", ""}, {"two.scp", "SCP", ""}}, "2026-12-21 06:30", "9.9.9"};
  const std::string page = report_html(run, map, &listing, english_words);
  EXPECT_NE(page.find("<th>Sectors</th><th>Images</th><th>Damaged records</th><th>Verdict</th>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"text\">3: good 1, CRC error 1, unreadable 1</td><td>1, 2</td><td class=\"text\">"
                      "3 (01002 CRC error)<br>11&#8211;20 (01003 unreadable)</td><td class=\"text\">convert</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<dt>Image 1</dt><dd>one.imd (IMD)</dd>\n<dt>Image 2</dt><dd>two.scp (SCP)</dd>"), std::string::npos);
  map.images = 1;
  EXPECT_EQ(report_html(run, map, &listing, english_words).find("<th>Images</th>"), std::string::npos);
}

// A flux image's tracks in runs of one rate and one count of revolutions.
TEST(ReportPage, FluxTracksAreTabledInRunsOfOneRateAndRevolutions) {
  SectorMap map = labelled_map(2);
  const int rates[] = {250, 500, 500, 500}, revolutions[] = {3, 3, 3, 2};
  for (std::size_t t = 0; t < map.tracks.size(); ++t) {
    map.tracks[t].data_rate = rates[t];
    map.tracks[t].revolutions = revolutions[t];
  }
  map.tracks.push_back(track_of(2, 0, {SectorState::missing}));
  const ReportRun run{{{"disk.scp", "SCP", ""}}, "2026-12-21 06:30", "9.9.9"};
  const std::string page = report_html(run, map, nullptr, english_words);
  EXPECT_NE(page.find("<h2>Flux</h2>\n<table>\n<tr><th>Tracks</th><th>Data rate</th><th>Revolutions decoded</th></tr>\n"
                      "<tr><td>0/0</td><td class=\"number\">250 kbit/s</td><td class=\"number\">3</td></tr>\n"
                      "<tr><td>0/1&#8211;1/0</td><td class=\"number\">500 kbit/s</td><td class=\"number\">3</td></tr>\n"
                      "<tr><td>1/1</td><td class=\"number\">500 kbit/s</td><td class=\"number\">2</td></tr>\n"
                      "<tr><td>2/0</td><td class=\"number\">&#8211;</td><td class=\"number\">0</td></tr>\n"
                      "</table>\n"),
            std::string::npos);
}

}  // namespace
