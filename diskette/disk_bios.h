#pragma once
// Reading one sector of the exchange diskette, and the disk BIOS's word for how it read: the
// status that the messages of a disk error are made from.

#include <cstdint>
#include <vector>

#include "base/sjis_literal.h"
#include "diskette/drive.h"
#include "diskette/sector_address.h"

// The sector at the address, in the format the geometry gives its track.
SectorRead read_sector(const Drive& drive, const SectorAddress& address, const DisketteGeometry& geometry,
                       SectorRoom& room);

// A disk status of exactly this value (a deleted data mark and nothing else) counts as a good read.
inline constexpr std::uint16_t deleted_data_status = 0x8004;
// Detail bits of a failed read's status (8000h set).
inline constexpr std::uint16_t failure_with_detail = 0x8000;
inline constexpr std::uint16_t crc_error_detail = 0x0010;

// The status the disk BIOS gives for such a read: 0, 8004h after a deleted mark, 8010h or 8014h
// after a CRC error, 8008h (record not found) for a sector that is not there or has no data,
// 01h when the drive is not ready.
std::uint16_t disk_status(const SectorRead& read);

// Whether a read of that status counts as good: 0 and 8004h.
constexpr bool reads_well(std::uint16_t status) { return status == 0 || status == deleted_data_status; }

// The messages of a disk error, one per bit of the status's low byte (or the drive number's
// message), in the order the screen shows them between its highlighting.
std::vector<SystemText> disk_error_messages(std::uint16_t status);

inline constexpr SystemText disk_error_highlight = "\n\x1b[1m"_text;
inline constexpr SystemText disk_error_highlight_off = "\x1b[0m"_text;
