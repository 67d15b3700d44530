#pragma once
// What an Image holds, and the error values of the core as the library gives them.

#include <memory>
#include <vector>

#include "convert/data_set_transfer.h"
#include "diskette/drive.h"
#include "labels/label_area.h"
#include "platform/image_file.h"
#include "tarvexin/tarvexin.h"

struct tarvexin::Image::Internals {
  std::vector<std::unique_ptr<LoadedImage>> loaded;  // the images of the diskette, in the order given
  Drive drive;  // over their diskettes

  static Image make(std::vector<std::unique_ptr<LoadedImage>> loaded);
  const LoadedImage& first() const { return *loaded.front(); }
};

namespace tarvexin {

SectorPlace place_of(const SectorAddress& address);
CodeGuess guess_of(const CodeDetection& detection);
Error error_of(const LabelAreaFault& fault);
Error error_of(const TransferFault& fault);
DamageKind damage_kind_of(SectorDamage damage);

}  // namespace tarvexin
