#pragma once
// The export of a diskette (--export FILE): whatever image the source's drive holds, as read
// (every revolution of a flux image decoded), written as an ImageDisk file. No label is read,
// so any diskette exports, an exchange diskette or not.

#include <string>

// Writes the drive's diskette to the host path and ends the process: exit 0 once the file is in
// place; exit 1 after the image's diagnostic, or after one line that says why nothing was written.
[[noreturn]] void export_diskette(int drive_index, const std::string& path);
