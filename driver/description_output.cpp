// The listing of an image that is no exchange diskette: its tracks as the image holds them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/linux_reports.h"
#include "driver/json_text.h"
#include "driver/listing.h"

namespace {

using tarvexin::TrackDescription;

constexpr int volume_label_number = 7;  // CCHRR 00007: cylinder 0, head 0, record 7

// A track can hold sectors of both densities. The dash for a track without sectors is for the
// table; description_json tests for that case first and writes null.
std::string density_of(const TrackDescription& track) {
  if (track.fm_sectors > 0 && track.mfm_sectors > 0) return "FM+MFM";
  if (track.fm_sectors > 0) return "FM";
  if (track.mfm_sectors > 0) return "MFM";
  return "-";
}

// Sizes 256 and 512 give 256/512 with the table's separator, and 256, 512 with the one used inside
// the JSON array. No sizes give an empty string.
std::string sizes_of(const TrackDescription& track, const char* separator) {
  std::string sizes;
  for (const int size : track.sector_sizes) sizes += (sizes.empty() ? "" : separator) + std::to_string(size);
  return sizes;
}

int sectors_of(const TrackDescription& track) { return track.fm_sectors + track.mfm_sectors; }

std::string place_of(const tarvexin::SectorPlace& place) {
  // Four numbers of 11 characters, the longest a 32-bit int can print, make a text of 79
  // characters, so nothing is cut.
  char text[96];
  std::snprintf(text, sizeof text, "sector %05d (cylinder %d, head %d, record %d)", static_cast<int>(place.number),
                place.cylinder, place.head, place.record);
  return text;
}

}  // namespace

// Puts into words why the image could not be read as an exchange diskette. The kinds not listed
// give an empty string, which a caller has to tell apart from a reason.
std::string not_exchange_reason(const tarvexin::Error& error) {
  using Kind = tarvexin::Error::Kind;
  switch (error.kind) {
    case Kind::disk_error:
      // The parentheses matter: the choice is between the two openings alone, and the place and
      // status follow either one.
      return (error.place.number == volume_label_number ? "no volume label: " : "a label sector does not read: ") +
             place_of(error.place) + " is not there in the exchange layout of cylinder 0 (" +
             disk_error_words(error.status) + ")";
    case Kind::volume_sector_size: return "the volume label names no data sector size";
    case Kind::volume_extension_count: return "the volume label's count of label extension cylinders is no digit";
    case Kind::volume_type: {
      // The pair holds the two characters found at positions 72 and 76. Each is made a
      // one-character string and goes through screen_text before it is shown.
      const auto& [type, length] = error.volume_type_positions;
      return "positions 72 and 76 of the volume label ('" + screen_text(std::string(1, type)) + "', '" +
             screen_text(std::string(1, length)) + "') name no diskette type";
    }
    case Kind::too_many_extensions: return "more than 3 label extension cylinders";
    case Kind::extensions_not_256: return "label extension cylinders with data sectors of other than 256 bytes";
    default: return {};
  }
}

// Puts together the image line, the reason, a row for each track and a row of totals. The path is
// added as host text by itself; the rest is gathered in one string and added as plain text at the
// end. The width governs the wrapping of the reason, not the table.
ConsoleDocument description_text(const tarvexin::ImageDescription& description, const std::string& reason,
                                 std::size_t width) {
  ConsoleDocument document;
  document.add_plain("Image:    ");
  document.add_host(description.image);
  std::string text = " (" + description.format + (description.layout.empty() ? "" : ", " + description.layout) + ")\n";
  text += wrapped("Not an exchange diskette: ", 2, words_of(reason), width) + "\n";
  text += "Cyl Head Density Rate Sizes      Sectors  Good   Del   CRC Unread  Conf\n";
  // In the order of the columns from Sectors to Conf; the additions below and the total row must
  // keep to it.
  std::int64_t totals[6] = {};
  for (const TrackDescription& track : description.tracks) {
    char line[128];
    // A missing track has a short row without counts, yet it still goes through the additions
    // below and is counted in the number of tracks.
    if (track.missing) {
      std::snprintf(line, sizeof line, "%3d %4d missing\n", track.cylinder, track.head);
    } else {
      // The c_str() pointers belong to temporary strings that live until the end of this
      // statement. Kept in variables before the call, they would dangle.
      std::snprintf(line, sizeof line, "%3d %4d %-7s %4s %-10s %7d %5lld %5lld %5lld %6lld %5lld\n", track.cylinder,
                    track.head, density_of(track).c_str(),
                    track.data_rate == 0 ? "-" : std::to_string(track.data_rate).c_str(), sizes_of(track, "/").c_str(),
                    sectors_of(track), static_cast<long long>(track.good), static_cast<long long>(track.deleted),
                    static_cast<long long>(track.crc_error), static_cast<long long>(track.unreadable),
                    static_cast<long long>(track.conflict));
    }
    text += line;
    totals[0] += sectors_of(track);
    totals[1] += track.good;
    totals[2] += track.deleted;
    totals[3] += track.crc_error;
    totals[4] += track.unreadable;
    totals[5] += track.conflict;
  }
  char line[128];
  std::snprintf(line, sizeof line, "Total %3zu tracks%21lld %5lld %5lld %5lld %6lld %5lld\n", description.tracks.size(),
                static_cast<long long>(totals[0]), static_cast<long long>(totals[1]), static_cast<long long>(totals[2]),
                static_cast<long long>(totals[3]), static_cast<long long>(totals[4]), static_cast<long long>(totals[5]));
  document.add_plain(text + line);
  return document;
}

std::string description_json(const tarvexin::ImageDescription& description, const std::string& reason) {
  // The format and layout go between quotes as they stand, so they must hold no character that
  // JSON escapes; the path and the reason go through host_string. An empty layout is written as
  // null, as are a data rate of 0 and the density of a track without sectors, so the keys are
  // there in each case.
  std::string json = "{\n  \"image\": " + host_string(description.image) + ",\n  \"format\": \"" + description.format +
                     "\",\n  \"layout\": " + (description.layout.empty() ? "null" : "\"" + description.layout + "\"") +
                     ",\n  \"volume\": null,\n  \"reason\": " + host_string(reason) + ",\n  \"tracks\": [";
  for (std::size_t i = 0; i < description.tracks.size(); ++i) {
    const TrackDescription& track = description.tracks[i];
    // The explicit std::string is needed: the conditional before it gives a plain pointer, and two
    // pointers cannot be added.
    json += (i > 0 ? ",\n    " : "\n    ") + std::string("{\"cylinder\": ") + std::to_string(track.cylinder) +
            ", \"head\": " + std::to_string(track.head) + ", \"missing\": " + (track.missing ? "true" : "false") +
            ", \"density\": " + (sectors_of(track) == 0 ? "null" : "\"" + density_of(track) + "\"") +
            ", \"data_rate\": " + (track.data_rate == 0 ? "null" : std::to_string(track.data_rate)) +
            ", \"sector_sizes\": [" + sizes_of(track, ", ") + "], \"sectors\": {\"total\": " +
            std::to_string(sectors_of(track)) + ", \"good\": " + std::to_string(track.good) +
            ", \"deleted\": " + std::to_string(track.deleted) + ", \"crc_error\": " + std::to_string(track.crc_error) +
            ", \"unreadable\": " + std::to_string(track.unreadable) + ", \"conflict\": " + std::to_string(track.conflict) +
            "}}";
  }
  // An empty track list closes on the same line.
  json += std::string(description.tracks.empty() ? "" : "\n  ") + "],\n  \"data_sets\": []\n}\n";
  return json;
}
