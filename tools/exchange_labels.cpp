#include "tools/exchange_labels.h"

#include <stdexcept>

namespace {

void put(std::string& label, int position, int width, const std::string& text) {
  if (static_cast<int>(text.size()) > width)
    throw std::invalid_argument("label field at position " + std::to_string(position) + " is " +
                                std::to_string(width) + " wide: '" + text + "'");
  label.replace(static_cast<std::size_t>(position - 1), text.size(), text);
}

}  // namespace

std::string data_set_label_text(const DataSetLabelFields& fields) {
  std::string label(label_length, ' ');
  put(label, 1, 4, fields.identifier);
  put(label, 6, 8, fields.name);
  put(label, 23, 5, fields.block_length);
  put(label, 29, 5, fields.extent_begin);
  put(label, 35, 5, fields.extent_end);
  put(label, 48, 6, fields.creation_date);
  put(label, 54, 4, fields.record_length);
  put(label, 58, 5, fields.spare_bytes);
  put(label, 75, 5, fields.end_of_data);
  return label;
}

std::string volume_label_text(const VolumeLabelFields& fields) {
  std::string label(label_length, ' ');
  put(label, 1, 4, fields.identifier);
  put(label, 5, 6, fields.volume_name);
  put(label, 65, 1, fields.extension_count);
  put(label, 76, 1, fields.sector_size_code);
  return label;
}
