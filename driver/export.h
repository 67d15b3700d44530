#pragma once
// The export of a diskette (--export FILE): whatever image the source's drive holds, as read
// (every revolution of a flux image decoded), written as an ImageDisk file. No label is read,
// so any diskette exports, an exchange diskette or not.

#include <string>
#include <vector>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// Refuses a path that names an image itself (by device and inode: also through another path or
// a link), and "-" (standard output) when that is a terminal, before the images are read: true
// with the message written.
bool export_refused(Console& console, const std::vector<std::string>& image_paths, const std::string& path);

// Writes the image's diskette to the host path, or to standard output for "-": true once the file
// is in place, false after the line that says why nothing was written.
bool export_diskette(Console& console, const tarvexin::Image& image, const std::string& path);
