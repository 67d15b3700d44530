// Writes an IBM exchange diskette as an image file:
//   write_sample_image FORMAT CONTENTS SIZE FILE [CYLINDERS [CODE]]
//   FORMAT    imd | imd-compressed | d88 | edsk | dsk | raw | raw-padded | td0 | td0-advanced | scp |
//             hfe | hfe3 | kryoflux; a KryoFlux set is written beside FILE, which names its first
//             file (track00.0.raw)
//   CONTENTS  blank (freshly initialised), sample (the bundled sample data sets), full (one
//             text data set over every data cylinder, CYLINDERS of them, default 77, in CODE,
//             default JEF), dense (the same of dense 128-byte records) or hostile (the same of
//             hostile 128-byte records, alike in every code)
//   SIZE      the data sector size of a Diskette 2D, 256, 512 or 1024; or a type and its size:
//             1-128, 1-256, 1-512 (Diskette 1), 2-128, 2-256 (Diskette 2), 2D-256, 2D-512, 2D-1024
//             (full, dense and hostile contents: Diskette 2D alone)
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/conversion_settings.h"
#include "tools/diskette_image_writer.h"
#include "tools/edsk_writer.h"
#include "tools/exchange_diskette.h"
#include "tools/flux_writer.h"
#include "tools/sample_diskette.h"
#include "tools/td0_writer.h"

namespace {

int refuse(const char* message, const char* detail = "") {
  std::fprintf(stderr, "write_sample_image: %s%s\n", message, detail);
  std::fprintf(stderr, "usage: write_sample_image imd|imd-compressed|d88|edsk|dsk|raw|raw-padded|td0|td0-advanced|"
                       "scp|hfe|hfe3|kryoflux blank|sample|full|dense|hostile "
                       "[1-|2-|2D-]size file [cylinders [code]]\n");
  return 1;
}

bool write_bytes(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argument_count, char** arguments) {
  if (argument_count < 5 || argument_count > 7) return refuse("wrong number of arguments");
  const std::string format = arguments[1], contents = arguments[2];
  // The type before a dash; a size alone is a Diskette 2D's.
  const std::string type_and_size = arguments[3];
  const std::size_t dash = type_and_size.find('-');
  const std::string type_name = dash == std::string::npos ? "2D" : type_and_size.substr(0, dash);
  const int size = std::atoi(type_and_size.c_str() + (dash == std::string::npos ? 0 : dash + 1));
  const DisketteTypeLayout* type = nullptr;
  for (const DisketteTypeLayout& layout : diskette_types)
    if (type_name == layout.name) type = &layout;
  if (type == nullptr) return refuse("no diskette type ", type_name.c_str());
  const bool sized = (size == 128 || size == 256 || size == 512 || size == 1024) &&
                     type_geometry(type->type, static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(size)) - 7));
  if (!sized) return refuse("no such data sector size of the type: ", arguments[3]);
  if (type->type != DisketteType::diskette_2d && contents == "full")
    return refuse("a full diskette is a Diskette 2D: ", arguments[3]);
  const int cylinders = argument_count > 5 ? std::atoi(arguments[5]) : 77;
  if (cylinders < 1 || cylinders > 99) return refuse("cylinders run from 1 to 99");
  KanjiCode code = KanjiCode::JEF;
  if (argument_count > 6 && (!kanji_code_named(arguments[6], code) || code == KanjiCode::BINARY))
    return refuse("no text kanji code ", arguments[6]);

  Diskette diskette;
  if (contents == "blank")
    diskette = formatted_diskette(type->type, size, cylinders);
  else if (contents == "sample")
    diskette = sample_diskette(type->type, size);
  else if (contents == "full")
    diskette = full_diskette(size, cylinders, code);
  else if (contents == "dense")
    diskette = dense_diskette(size, cylinders, code);
  else if (contents == "hostile")
    diskette = hostile_diskette(size, cylinders);
  else
    return refuse("unknown contents ", contents.c_str());

  // A KryoFlux set: the other files beside the first, whose name ends in 00.0.raw.
  if (format == "kryoflux") {
    const std::string first = arguments[4], ending = "00.0.raw";
    if (first.size() < ending.size() || first.substr(first.size() - ending.size()) != ending)
      return refuse("a KryoFlux set is named by its first file, ending in ", ending.c_str());
    const std::string prefix = first.substr(0, first.size() - ending.size());
    for (const auto& [name, bytes] : kryoflux_set(diskette, {}, prefix))
      if (!write_bytes(name.c_str(), bytes)) return refuse("cannot write ", name.c_str());
    return 0;
  }
  std::vector<std::uint8_t> image;
  if (format == "imd")
    image = imd_image(diskette);
  else if (format == "imd-compressed")
    image = imd_image(diskette, {.compress = true});
  else if (format == "d88")
    image = d88_image(diskette);
  else if (format == "edsk")
    image = edsk_image(diskette);
  else if (format == "dsk")
    image = edsk_image(diskette, {.plain = true});
  else if (format == "raw")
    image = raw_image(diskette, RawLayout::compact);
  else if (format == "raw-padded")
    image = raw_image(diskette, RawLayout::padded);
  else if (format == "td0")
    image = td0_image(diskette);
  else if (format == "td0-advanced")
    image = td0_image(diskette, {.advanced_compression = true});
  else if (format == "scp")
    image = scp_image(diskette);
  else if (format == "hfe")
    image = hfe_image(diskette, HfeVersion::v1);
  else if (format == "hfe3")
    image = hfe_image(diskette, HfeVersion::v3);
  else
    return refuse("unknown format ", format.c_str());

  if (!write_bytes(arguments[4], image)) return refuse("cannot write ", arguments[4]);
  return 0;
}
