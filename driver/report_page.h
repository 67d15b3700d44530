#pragma once
// The report of a diskette (--report): the sector map as SVG, alone or in one self-contained HTML
// page with the run's header, the data set table of the listing and, for a flux image, the rate
// and revolutions of each track. No script, no file or font fetched: a browser shows it as it is.
//
// A program can read the map back: each sector is one element with data-cylinder, data-head,
// data-record and data-status (and data-source with several images), each data set's extent one
// element with data-data-set.

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// The words of the page, English in the source: the caller gives each in the user's language,
// as UTF-8 (a "%d" or "%s" in it stays for what the page puts there).
using PageWords = std::function<std::string(EnglishText text)>;

// English as it is.
std::string english_words(EnglishText text);

// What the header says of the run.
struct ReportRun {
  std::vector<tarvexin::Image::Source> images;  // in the order given
  std::string date;                 // of the run, as shown: "2026-12-21 06:30"
  std::string version;
  std::string language = "en";  // the words' language tag
};

// The map as a standalone SVG document.
std::string report_svg(const tarvexin::SectorMap& map, const PageWords& words);

// The whole page; listing is null where the diskette's labels could not be listed.
std::string report_html(const ReportRun& run, const tarvexin::SectorMap& map, const tarvexin::Listing* listing,
                        const PageWords& words);
