#include "labels/label_area.h"

// Stand-in until the volume label is read: an empty label area of one cylinder.
#include <cstdlib>

#include "driver/conversion_settings.h"

int load_label_area(int, std::int16_t& data_sector_size, std::int16_t& label_extension_count) {
  data_sector_size = 256;
  label_extension_count = 0;
  conversion_settings.label_area_size = 52 * 256;
  conversion_settings.label_area = static_cast<std::uint8_t*>(std::calloc(1, 52 * 256));
  return 0;
}
