#pragma once
// IBM exchange diskettes described readably, for tests and tools: the formatted layout, bytes
// put into sectors, and (through sector_at) the marks and faults an image can record.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/diskette_types.h"
#include "images/diskette_image.h"

inline constexpr std::uint8_t ebcdic_blank = 0x40;

// A freshly initialised exchange diskette of the type: cylinder 0 head 0 FM 26 x 128, head 1 as
// the type has it, the other cylinders the type's tracks of the data sector size (Diskette 2D:
// MFM 26 x 256, 15 x 512 or 8 x 1024). Every byte is an EBCDIC blank but the volume label's
// mark: "VOL1", the type at position 72 and the size digit at position 76.
Diskette formatted_diskette(DisketteType type, int data_sector_size, int cylinders);
// The same of Diskette 2D.
Diskette formatted_exchange_diskette(int data_sector_size, int cylinders);

// The geometry of the type with data sectors of that size; throws where the type has none.
DisketteGeometry geometry_of(DisketteType type, int data_sector_size);

// The sectors on a track of a data cylinder: 26, 15 or 8 for 256, 512 or 1024 bytes a sector.
int data_sectors_per_track(int data_sector_size);

// Appends a track of records 1 to sectors, blank, whose IDs are its physical position.
void add_formatted_track(Diskette& diskette, int cylinder, int head, bool single_density, std::uint8_t size_code,
                         int sectors);

// The sector of that record on the physical track; throws std::out_of_range when there is none.
DisketteSector& sector_at(Diskette& diskette, int cylinder, int head, int record);

// Copies bytes into the sector's data from offset at; throws when they do not fit.
void put_sector_bytes(Diskette& diskette, int cylinder, int head, int record, std::span<const std::uint8_t> bytes,
                      std::size_t at = 0);

// Every sector but the volume label gets bytes that tell where it lies and which byte it is.
void fill_with_pattern(Diskette& diskette);

void remove_sector(Diskette& diskette, int cylinder, int head, int record);

// On a diskette of at least three cylinders, what image formats record and writers must keep:
// on cylinder 1 head 0, records 1 to 4 deleted, with a CRC error, without data, deleted with a
// CRC error; on head 1, record 2 of the next size (512 bytes of 5Ah for 1024) and record 3 with
// an ID of cylinder 9; cylinder 2 head 1 without sectors.
void put_image_faults(Diskette& diskette);
void remove_track(Diskette& diskette, int cylinder, int head);
