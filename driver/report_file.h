#pragma once
// The report of a run (--report FILE.html or FILE.svg): the page or the map alone of the image
// the run read, written whole beside its name and renamed when complete.

#include <atomic>
#include <optional>
#include <string>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

enum class ReportKind { page, map };

// By the name's ending, .html (or .htm) or .svg in either case; nothing for any other.
std::optional<ReportKind> report_kind(const std::string& path);

// What a run that listed every data set hands the report, so the diskette is not listed twice.
using EveryDataSet = Result<tarvexin::Listing, tarvexin::Error>;

// Writes the report of the image to the host path: true once the file is in place; false after
// the line that says why nothing was written, or after a stop (nothing said: the caller says it).
// Without the run's listing of every data set, the page lists the diskette itself.
bool write_report(Console& console, const tarvexin::Image& image, const std::string& path,
                  const std::atomic<bool>* stop, const EveryDataSet* listed = nullptr);
