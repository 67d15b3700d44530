#pragma once
// What an Image holds, and the error values of the core as the library gives them.

#include <memory>

#include "convert/data_set_transfer.h"
#include "diskette/drive.h"
#include "labels/label_area.h"
#include "platform/image_file.h"
#include "tarvexin/tarvexin.h"

struct tarvexin::Image::Internals {
  std::unique_ptr<LoadedImage> loaded;
  Drive drive;  // over loaded->diskette
  VolumeRules volume_rules = VolumeRules::every_type;  // as the image was opened

  static Image make(std::unique_ptr<LoadedImage> loaded, VolumeRules volume_rules);
};

namespace tarvexin {

SectorPlace place_of(const SectorAddress& address);
CodeGuess guess_of(const CodeDetection& detection);
Error error_of(const LabelAreaFault& fault);
// The label area of the image, read by the rules it was opened with.
Result<LabelArea, LabelAreaFault> label_area_of(const Image& image, const std::atomic<bool>* stop);
Error error_of(const TransferFault& fault);

}  // namespace tarvexin
