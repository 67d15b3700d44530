/*
 * Makes the report for one image and puts it on the host. The target is checked first, then the
 * sectors are mapped, the text is built as a bare SVG or a page, and the whole is written in one
 * call. A stop ends it at the map or the listing, before anything is written.
 */
#include "driver/report_file.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "dos/dos_text.h"
#include "driver/export.h"
#include "driver/report_page.h"
#include "platform/host_file.h"
#include "platform/host_write.h"

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  // The length is tested first, since the subtraction would wrap for a text shorter than the
  // ending.
  return text.size() >= ending.size() && equal_ignoring_case(text.substr(text.size() - ending.size()), ending);
}

std::string run_date() {
  const CalendarTime now = local_time_now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.year, now.month, now.day, now.hour, now.minute);
  return text;
}

}  // namespace

std::optional<ReportKind> report_kind(const std::string& path) {
  if (ends_with_ignoring_case(path, ".html") || ends_with_ignoring_case(path, ".htm")) return ReportKind::page;
  if (ends_with_ignoring_case(path, ".svg")) return ReportKind::map;
  return std::nullopt;
}

bool write_report(Console& console, const tarvexin::Image& image, const std::string& path,
                  const std::atomic<bool>* stop, const EveryDataSet* listed) {
  // Writing here would replace an image the run reads from, so it is refused before the long work;
  // 0 says that no host error is behind it.
  if (image.read_from(path)) {
    refuse_written_file(console, "--report", path, 0);
    return false;
  }
  const auto map = tarvexin::sector_map(image, stop);
  if (!map) return false;  // stopped
  std::string text;
  const PageWords words = [](EnglishText english_text) { return in_users_language(english_text); };
  // Any ending but .svg gives the page, so callers have to check the name beforehand.
  if (report_kind(path) == ReportKind::map) {
    text = report_svg(*map, words);
  } else {
    // A diskette whose labels cannot be read has its map alone.
    std::optional<EveryDataSet> listed_here;
    // A listing made here lives in listed_here, which keeps the reference valid until the page is
    // built.
    const EveryDataSet& listing = listed ? *listed : listed_here.emplace(tarvexin::list(image, "????????", stop));
    if (!listing && listing.error().kind == tarvexin::Error::Kind::stopped) return false;
    const ReportRun run{image.sources(), run_date(), tarvexin::version(), users_language()};
    text = report_html(run, *map, listing ? &*listing : nullptr, words);
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (const int error = write_whole_file(path, bytes); error != 0) {
    refuse_written_file(console, "--report", path, error);
    return false;
  }
  return true;
}
