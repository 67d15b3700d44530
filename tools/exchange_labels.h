#pragma once
// Labels of an IBM exchange diskette built from named fields, as JIS8 text (blank-filled);
// diskette builders turn them into EBCDIC sectors.

#include <string>

struct DataSetLabelFields {
  std::string identifier = "HDR1";  // positions 1 to 4
  std::string name;                 // 6 to 13
  std::string block_length;         // 23 to 27
  std::string extent_begin;         // 29 to 33, CCHRR
  std::string extent_end;           // 35 to 39
  std::string creation_date;        // 48 to 53, YYMMDD
  std::string record_length;        // 54 to 57
  std::string spare_bytes;          // 58 to 62, bytes of the last block that hold no record
  std::string end_of_data;          // 75 to 79
};

struct VolumeLabelFields {
  std::string identifier = "VOL1";  // positions 1 to 4
  std::string volume_name = "TARVEX";  // 5 to 10
  std::string extension_count = " ";   // 65: label cylinders after cylinder 0
  std::string sector_size_code = "1";  // 76: 1 = 256, 2 = 512, 3 = 1024 bytes
};

inline constexpr int label_length = 128;

// Each field is put at its place, left-aligned; a field text longer than its width is an error.
std::string data_set_label_text(const DataSetLabelFields& fields);
std::string volume_label_text(const VolumeLabelFields& fields);
