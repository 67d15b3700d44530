/*
 * Turns a path or a block of bytes into a LoadedImage, or into an ImageFault telling why not.
 * Either way read_diskette_image runs over a byte source, with the processor's features added to
 * the options, and fault_of translates a verdict other than read. For a path, the source's refusal
 * and its cut are looked at first, as either makes the verdict worthless.
 */
#include "platform/image_file.h"

#include <cerrno>

#include "platform/host_byte_source.h"
#include "platform/processor_features.h"

namespace {

ImageFault fault_of(const ImageReading& reading) {
  switch (reading.verdict) {
    case ImageVerdict::not_this_format: return {ImageFault::Kind::unknown_format};
    case ImageVerdict::unsupported: return {ImageFault::Kind::unsupported, 0, reading.fault};
    case ImageVerdict::stopped: return {ImageFault::Kind::stopped};
    // Callers come here only with a verdict other than read, so the rest counts as broken, the one
    // kind given an offset.
    default:
      return {ImageFault::Kind::broken, 0, reading.fault, reading.fault_offset, reading.offset_in_unpacked_image,
              reading.fault_file};
  }
}

ImageFault refused(const HostRefusal& refusal) {
  ImageFault fault;
  fault.kind = refusal.error == not_a_regular_file ? ImageFault::Kind::not_a_file : ImageFault::Kind::cannot_read;
  // not_a_regular_file is -1 and no errno, so host_error becomes 0; a refusal with ENOENT gives
  // cannot_read and keeps ENOENT.
  fault.host_error = refusal.error == not_a_regular_file ? 0 : refusal.error;
  fault.refused_path = refusal.path;
  return fault;
}

ImageReadOptions with_processor_features(ImageReadOptions options) {
  options.carryless_multiply = processor_features().carryless_multiply;
  return options;
}

}  // namespace

Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_file(const std::string& path, ImageReadOptions options,
                                                                 LeaseCall lease) {
  auto image = std::make_unique<LoadedImage>();
  image->path = path;
  HostRefusal refusal;
  std::unique_ptr<HostByteSource> source = open_host_byte_source(path, refusal, lease);
  if (source == nullptr) return failure(refused(refusal));
  const ImageReading reading = read_diskette_image(*source, with_processor_features(options), image->diskette);
  // A read the host refused decides over whatever the reader made of the bytes it did get.
  if (source->refusal().error != 0) return failure(refused(source->refusal()));
  // Cut short while it was read: what the reader read past the cut was zeros.
  if (source->cut()) return failure(refused({EIO, path}));
  if (reading.verdict != ImageVerdict::read) return failure(fault_of(reading));
  // The source is asked for these before the move below, which leaves the local pointer null.
  image->files = source->files();
  image->diskette.file_cut = source->cut_flag();
  image->source = std::move(source);
  return image;
}

Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_bytes(std::span<const std::uint8_t> bytes,
                                                                  const std::string& name, ImageReadOptions options) {
  // The temporary vector binds to the overload taking an rvalue, so this does not call itself.
  return load_image_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, options);
}

Result<std::unique_ptr<LoadedImage>, ImageFault> load_image_bytes(std::vector<std::uint8_t>&& bytes,
                                                                  const std::string& name, ImageReadOptions options) {
  auto image = std::make_unique<LoadedImage>();
  image->path = name;
  image->owned_bytes = std::move(bytes);
  // Built over owned_bytes, since the move above has taken the parameter's bytes away.
  image->source = std::make_unique<MemoryByteSource>(image->owned_bytes, name);
  const ImageReading reading = read_diskette_image(*image->source, with_processor_features(options), image->diskette);
  if (reading.verdict != ImageVerdict::read) return failure(fault_of(reading));
  return image;
}
