#pragma once
// Labels of an IBM exchange diskette built from named fields, as JIS8 text (blank-filled);
// diskette builders turn them into EBCDIC sectors.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/diskette_types.h"
#include "base/exchange_labels.h"
#include "images/diskette_image.h"

struct DataSetLabelFields {
  std::string identifier = "HDR1";  // positions 1 to 4
  std::string name;                 // 6 to 13
  std::string block_length;         // 23 to 27
  std::string extent_begin;         // 29 to 33, CCHRR
  std::string extent_end;           // 35 to 39
  std::string bypass;               // 41: B
  std::string write_protect;        // 43: P
  std::string multivolume;          // 45: C (continued) or L (last volume)
  std::string creation_date;        // 48 to 53, YYMMDD
  std::string record_length;        // 54 to 57
  std::string spare_bytes;          // 58 to 62, bytes of the last block that hold no record
  std::string end_of_data;          // 75 to 79
};

struct VolumeLabelFields {
  std::string identifier = "VOL1";  // positions 1 to 4
  std::string volume_name = "TARVEX";  // 5 to 10
  std::string extension_count = " ";   // 65: label cylinders after cylinder 0
  std::string sector_size_code = "1";  // 76: blank = 128, 1 = 256, 2 = 512, 3 = 1024 bytes
  std::string surface_indicator = "M";  // 72: blank = Diskette 1, 2 = Diskette 2, M = Diskette 2D
};

// The fields of the type's volume label with data sectors of that size.
VolumeLabelFields volume_fields(DisketteType type, int data_sector_size, std::string extension_count = " ");

// The fields the conversion reads, the others blank.
DataSetLabelFields data_set_fields(std::string name, std::string block_length, std::string record_length,
                                   std::string extent_begin, std::string end_of_data, std::string spare_bytes = "",
                                   std::string creation_date = "");

// Each field is put at its place, left-aligned; a field text longer than its width is an error.
std::string data_set_label_text(const DataSetLabelFields& fields);
std::string volume_label_text(const VolumeLabelFields& fields);

// JIS8 text as the EBCDIC bytes a diskette holds (the converter's table read backwards).
std::vector<std::uint8_t> ebcdic_bytes(std::string_view jis8);

// Where a label stands: a sector of the label cylinders and the half of it (0 or 1; cylinder 0
// head 0 sectors hold one label).
struct LabelSlot {
  int cylinder;
  int head;
  int record;
  int half;
};

// The label slots in the order a walk of the label cylinders of the geometry meets them, one in
// a sector of 128 bytes and two in one of 256: on Diskette 2D index 0 is cylinder 0, head 0,
// record 8; 19 is cylinder 0, head 1, record 1, first half; 71 is cylinder 1, head 0, record 1.
LabelSlot label_slot(const DisketteGeometry& geometry, int index);
// Those of Diskette 2D.
LabelSlot label_slot(int index);

// Writes the label, in EBCDIC, into its slot.
void put_volume_label(Diskette& diskette, const VolumeLabelFields& fields);
void put_data_set_label(Diskette& diskette, LabelSlot slot, const DataSetLabelFields& fields);

// The sector CCHRR that lies count sectors after the sector first, in diskette order of the
// geometry; or of Diskette 2D (26, 15 or 8 records a track on the data cylinders, by the data
// sector size).
int sector_after(const DisketteGeometry& geometry, int first, int count);
int sector_after(int data_sector_size, int first, int count);

// Writes bytes into consecutive sectors from the sector CCHRR on, in diskette order.
void put_extent_bytes(Diskette& diskette, const DisketteGeometry& geometry, int first_sector,
                      std::span<const std::uint8_t> bytes);
void put_extent_bytes(Diskette& diskette, int data_sector_size, int first_sector, std::span<const std::uint8_t> bytes);

// Records packed into blocks, each block padded with EBCDIC blanks to whole sectors: the bytes
// of a data extent as a host writes it.
std::vector<std::uint8_t> blocked_extent(std::span<const std::uint8_t> records, int record_length, int block_length,
                                         int data_sector_size);
