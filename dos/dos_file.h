#pragma once
// The MS-DOS file services the transfer uses, on the host: buffered streams for the output
// file, and the handle services that set a file's date.
//
// An output file is named by the destination (a DOS path: empty, "b:", or ending in a
// backslash) and the data set name as the label holds it (8 JIS8 bytes). The name's trailing
// blanks are dropped and its katakana become UTF-8; a name MS-DOS would refuse, or one that
// could lead out of the destination, cannot be opened. Existing files are found without regard
// to case, and one whose owner write bit is clear is read-only, also for root.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/drives.h"
#include "platform/file_identity.h"

// Where the data sets' files go: the destination prefix as the user gave it (the messages show
// it), and the host directory it names, found once; nothing when the prefix names no file system
// (a drive that is unmapped or holds a diskette), where no file can be opened.
struct DosDestination {
  std::string prefix;
  std::optional<std::string> host_directory;
  // Files no data set's file may be (those the image was read from): they cannot be opened.
  std::vector<FileIdentity> kept_files{};
};
DosDestination dos_destination(std::string prefix, const DriveImages& drives);

struct DosStream;

// Opens with "wb", "wt", "a+b" or "r+t"; nullptr when the file cannot be opened so, with errno
// saying why (EINVAL: a name that cannot be a file there, or an entry that is no regular file;
// EBUSY: a file the image was read from; EACCES: read-only). Opening an existing file "r+t" removes a
// Ctrl-Z that is its last byte. A copy number from 2 on opens the file of the name followed by a
// dot and the number (a second data set of one name in one run).
DosStream* dos_open_stream(const DosDestination& destination, const char* name, const char* mode, int copy = 0);

// Whether the destination holds an entry of that name (and copy number), found as an opening
// finds it.
bool dos_file_exists(const DosDestination& destination, const char* name, int copy);

// Positions relative to the end of the file; a position before the start is refused (false)
// and the position stays where it was.
bool dos_seek_from_end(DosStream* stream, long offset);

// One character; -1 at the end of the file and, in text mode, at a Ctrl-Z.
int dos_read_char(DosStream* stream);

// Clears the end-of-file and error state.
void dos_clear_state(DosStream* stream);

// Room for a text of up to count bytes at the end of what the stream holds (the buffer is
// written out first where less is left): the text is made there, and dos_put_text takes it. In
// text mode the room has to hold the text twice. nullptr when the memory for that much room is
// lacking.
std::uint8_t* dos_text_room(DosStream* stream, std::size_t count);

// Takes the length bytes of text made in the room; in text mode every 0Ah becomes 0Dh 0Ah.
// False when bytes could not be written.
bool dos_put_text(DosStream* stream, std::size_t length);

// Writes bytes unchanged (the stream is binary). False when they could not be written.
bool dos_write_bytes(DosStream* stream, const std::uint8_t* bytes, std::size_t count);

// Writes out what the stream holds and closes it; false when that failed.
bool dos_close(DosStream* stream);

// Handle services: open for reading (-1 when it fails), set the date and time words, close.
int dos_open_handle(const DosDestination& destination, const char* name, int copy = 0);
void dos_set_file_date_time(int handle, std::uint16_t date_word, std::uint16_t time_word);
void dos_close_handle(int handle);

// The host file name for a data set name: trailing blanks dropped, JIS8 as UTF-8; nothing
// when MS-DOS would refuse the name or it could lead out of the destination.
std::optional<std::string> host_file_name(const char* name);
