#include "images/diskette_image.h"

#include <algorithm>

ImageReading read_diskette_image(ByteSource& source, const ImageReadOptions& options, Diskette& diskette) {
  // IMD first: it alone carries a signature. D88 has none, only a header that must agree with
  // the file. Raw last: any file could be one, so it must also show the volume label's mark.
  // SCP and HFE have signatures of their own and come after IMD. A KryoFlux stream has none but
  // its first out-of-band block, which a D88 header or a raw dump does not begin with: it comes
  // after the signatures and before the formats that are only recognised from their content.
  for (ImageReader reader : {read_imd_image, read_scp_image, read_hfe_image, read_kryoflux_image, read_d88_image,
                             read_raw_image}) {
    const ImageReading reading = reader(source, options, diskette);
    if (reading.verdict != ImageVerdict::not_this_format) return reading;
  }
  return {};
}

// Sorting the IDs keeps this cheap however many sectors a damaged track claims.
bool has_two_sectors_with_one_id(const DisketteTrack& track) {
  std::vector<std::uint32_t> ids;
  ids.reserve(track.sectors.size());
  for (const DisketteSector& sector : track.sectors)
    ids.push_back(static_cast<std::uint32_t>(sector.id.cylinder) << 24 | sector.id.head << 16 |
                  sector.id.record << 8 | sector.id.size_code);
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}
