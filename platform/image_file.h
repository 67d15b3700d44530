#pragma once
// A diskette image file read into a diskette, or what kept it from being read: the host refused
// the file, no reader knows it, its reader does not read its kind, or it is broken at an offset.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/sjis_literal.h"
#include "images/diskette_image.h"
#include "platform/host_byte_source.h"

struct ImageFault {
  enum class Kind { cannot_read, not_a_file, unknown_format, unsupported, broken, stopped };
  Kind kind = Kind::cannot_read;
  int host_error = 0;       // cannot_read: the errno of the host call that failed
  SystemText fault{};       // unsupported and broken: what the reader says
  std::size_t offset = 0;   // broken: where, in the file or in the image unpacked
  bool offset_in_unpacked_image = false;
  std::string fault_file{};  // broken: the file of a set it lies in, when not the one named
  // cannot_read, not_a_file: the file refused (the one named, or one opened beside it).
  std::string refused_path{};
};

// The diskette and the bytes its sectors point into, which it must not outlive.
struct LoadedImage {
  std::string path;  // as it was given
  std::unique_ptr<ByteSource> source;
  std::vector<std::uint8_t> owned_bytes;  // an image given as bytes: its own copy, or the bytes handed over
  std::vector<FileIdentity> files;        // every file it was read from
  Diskette diskette;
};

// Reads the file at path (a KryoFlux set by any one of its files). The processor's features that
// a reader may use are added to the options here.
Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_file(const std::string& path, ImageReadOptions options,
                                                                 LeaseCall lease = take_read_lease);

// The same for an image given as bytes; name stands for the file's name (a KryoFlux set given so
// holds one track).
Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_bytes(std::span<const std::uint8_t> bytes,
                                                                  const std::string& name, ImageReadOptions options);
// The same, the bytes taken over rather than copied.
Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_bytes(std::vector<std::uint8_t>&& bytes,
                                                                  const std::string& name, ImageReadOptions options);
