#pragma once
// The machine services of the FMR/Panacom-M that the system calls by software interrupt,
// emulated on the host. Registers are passed as the interrupt sees them.

#include <cstdint>

#include "images/diskette_image.h"

struct MachineRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint8_t* ds_di = nullptr;  // the buffer DS:DI points at
};

constexpr std::uint8_t high_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t low_byte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint16_t make_word(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}

// Software interrupt 93h: the disk BIOS (functions 00h set drive mode, 05h read sectors). Device
// 20h + drive index reads the diskette image its drive letter maps to; the image is read and
// indexed at the first set drive mode on it and answered from memory after that.
void disk_bios_interrupt(MachineRegisters& registers);

// Tests run many diskettes in one process: the images read so far, and the drive modes, are
// forgotten, so the next use of a drive reads its image file again.
void forget_diskette_images();

// How the images read from now on are read (the listing has every revolution of a flux image
// decoded); an image read already stays as it was read.
void set_image_read_options(const ImageReadOptions& options);

// The diskette the drive's image was read into (its format, and what the reader recorded of each
// sector), or nullptr when the drive has read no image (not used yet, or not ready).
const Diskette* loaded_diskette(int drive_index);

// The same, with the drive's image read now when it has not been yet (the export reads no
// sector): nullptr when it cannot be read, after the one diagnostic line that says why.
const Diskette* load_diskette(int drive_index);

// Whether the drive's image still holds what was read from it since it was loaded: false, after
// the diagnostic line, when its file was cut short meanwhile (the bytes it lost read as zeros);
// the drive is then not ready. False too for a drive that has read no image.
bool diskette_image_intact(int drive_index);

// Tests put a scripted disk BIOS in place of the emulated one; nullptr puts the emulation back.
using DiskBiosHandler = void (*)(MachineRegisters& registers);
void replace_disk_bios(DiskBiosHandler handler);

// Software interrupt 8Eh, function 00h: fills the 200-byte system information table at DS:DI.
void system_information_interrupt(MachineRegisters& registers);

// Software interrupt 91h, function 0Bh: the console service; AL is the flag.
void console_service_interrupt(MachineRegisters& registers);
