// A program of its own on the tarvexin library: lists the data sets of a diskette image, and
// with a name converts that data set into UTF-8 text on standard output.
//
//   list_data_sets IMAGE            one line per data set: name, records, record length, and how
//                                   its sectors read
//   list_data_sets IMAGE NAME CODE  the data set NAME in the kanji code CODE, as UTF-8 lines
#include <tarvexin/tarvexin.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const char* reason_of(const tarvexin::ImageError& error) {
  switch (error.kind) {
    case tarvexin::ImageError::Kind::cannot_read: return "the file cannot be read";
    case tarvexin::ImageError::Kind::unknown_format: return "not a diskette image tarvexin knows";
    case tarvexin::ImageError::Kind::unsupported:
    case tarvexin::ImageError::Kind::broken: return error.fault.utf8;
    case tarvexin::ImageError::Kind::stopped: break;
  }
  return "stopped";
}

}  // namespace

int main(int argument_count, char** argument_vector) {
  if (argument_count != 2 && argument_count != 4) {
    std::fprintf(stderr, "usage: list_data_sets IMAGE [NAME CODE]\n");
    return 2;
  }
  auto image = tarvexin::open_image(argument_vector[1]);
  if (!image) {
    std::fprintf(stderr, "list_data_sets: %s: %s\n", argument_vector[1], reason_of(image.error()));
    return 1;
  }
  if (argument_count == 4) {
    const auto code = tarvexin::kanji_code_named(argument_vector[3]);
    if (!code) {
      std::fprintf(stderr, "list_data_sets: %s is no kanji code\n", argument_vector[3]);
      return 2;
    }
    const auto records = tarvexin::convert(*image, argument_vector[2], {.kanji_code = *code, .utf8_text = true}, std::cout);
    if (!records) {
      std::fprintf(stderr, "list_data_sets: %s does not convert\n", argument_vector[2]);
      return 1;
    }
    return 0;
  }
  const auto listing = tarvexin::list(*image);
  if (!listing) {
    std::fprintf(stderr, "list_data_sets: %s holds no labels that read\n", argument_vector[1]);
    return 1;
  }
  std::printf("%s (%s), %d-byte data sectors\n", image->path().c_str(), image->format(), listing->data_sector_size);
  for (const tarvexin::ListedDataSet& data_set : listing->data_sets)
    std::printf("%-8s %6lld records of %5d bytes, %lld of %lld sectors good\n", data_set.name.c_str(),
                static_cast<long long>(data_set.records), data_set.record_length,
                static_cast<long long>(data_set.sectors.good + data_set.sectors.deleted),
                static_cast<long long>(data_set.sectors.total));
  return 0;
}
