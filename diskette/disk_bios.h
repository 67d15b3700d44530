#pragma once
// The disk BIOS of the FMR/Panacom-M and the two other machine services the system calls.

#include <cstdint>

#include "diskette/sector_address.h"

// A disk status of exactly this value (a deleted data mark and nothing else) counts as a good read.
inline constexpr std::uint16_t deleted_data_status = 0x8004;

// Reads the one sector the address names into destination (128, 256, 512 or 1024 bytes, by the
// address). Returns 0, or 8004h after a deleted data mark; every other failure ends the process.
std::uint16_t read_sector(int drive_index, const SectorAddress& address, std::uint8_t* destination);

// The same read, reporting nothing and ending nothing: returns the read's status, or the status
// of the drive mode when the drive is not ready (nothing is copied then). The listing asks every
// sector of a data set so, whatever image stands behind the drive.
std::uint16_t read_sector_quietly(int drive_index, const SectorAddress& address, std::uint8_t* destination);

// Detail bits of a failed read's status (8000h set).
inline constexpr std::uint16_t failure_with_detail = 0x8000;
inline constexpr std::uint16_t crc_error_detail = 0x0010;

// 8004h: returns 0 and prints nothing. Any other status: prints its messages and ends the process.
std::uint16_t report_disk_error(std::uint16_t status);

// Has the system information service fill the caller's 200-byte buffer.
void query_system_table(std::uint8_t* buffer);

// Passes the flag, 1 or 0, to the console service.
void set_console_state(int flag);
