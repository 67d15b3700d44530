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
  VolumeRules volume_rules = VolumeRules::every_type;  // as the images were opened

  static Image make(std::vector<std::unique_ptr<LoadedImage>> loaded, VolumeRules volume_rules);
  const LoadedImage& first() const { return *loaded.front(); }
  // Every file the images were read from.
  std::vector<FileIdentity> files() const;
};

namespace tarvexin {

SectorPlace place_of(const SectorAddress& address);
CodeGuess guess_of(const CodeDetection& detection);
Error error_of(const LabelAreaFault& fault);
// The label area of the image, read by the rules it was opened with.
Result<LabelArea, LabelAreaFault> label_area_of(const Image& image, const std::atomic<bool>* stop, bool salvage = false);
Error error_of(const TransferFault& fault);
// The error, naming the image file that was found cut short under the run if one was.
Error in_image(const Image& image, Error error);
DamageKind damage_kind_of(SectorDamage damage);
// The diskette the images make together: the one image's own record, or of several the record
// merged_diskette makes of them, kept in merged.
const Diskette& diskette_of(const Image& image, Diskette& merged);

// The label sectors salvage took as read or passed over, in diskette order.
std::vector<DamagedLabel> damaged_labels_of(const LabelArea& area);

}  // namespace tarvexin
