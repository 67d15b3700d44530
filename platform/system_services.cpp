#include <cstring>

#include "platform/drives.h"
#include "platform/machine.h"

namespace {
constexpr int system_table_size = 200;
constexpr int floppy_table_offset = 0x30;
constexpr int table_drives = 16;  // A to P
constexpr std::uint8_t not_a_floppy = 0xFF;
}  // namespace

// The table says "1 MB floppy" (0) exactly for a drive mapped to a diskette image.
void system_information_interrupt(MachineRegisters& registers) {
  std::uint8_t* table = registers.ds_di;
  std::memset(table, 0, system_table_size);
  for (int drive = 0; drive < table_drives; ++drive)
    table[floppy_table_offset + 2 * drive] =
        drive_mapping(drive).kind == DriveKind::image ? 0 : not_a_floppy;
}

// The host console has no state to switch.
void console_service_interrupt(MachineRegisters&) {}
