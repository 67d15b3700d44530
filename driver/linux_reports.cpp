/*
 * Puts the library's error values into words on the console. linux_report_image_error handles an
 * image that could not be read or understood, linux_report_error the errors met after that,
 * passing those of a sector on to report_disk_error. A disk status is turned into words through
 * one table of eight messages, shared by the console report and disk_error_words, with one status
 * value treated apart from its bits.
 */
#include "driver/linux_reports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/image_faults.h"

namespace {

// A reader's fault in the locale's language: its English, or the system's text where it has none.
ConsoleArgument fault_words(const tarvexin::Text& text) {
  // The fault is looked up by its UTF-8 form; where the lookup finds nothing, both forms of the
  // original text are handed to the console.
  if (const std::optional<EnglishText> words = english_image_fault(text.utf8)) return *words;
  return SystemText{reinterpret_cast<const unsigned char*>(text.shift_jis), text.utf8};
}

// The disk BIOS's status bits, low bit first, as the DOS messages of a disk error name them.
constexpr EnglishText status_messages[8] = {
    english("drive not ready."),    english("write protected."), english("a deleted data mark."),
    english("record not found."),   english("CRC error."),       english("data lost."),
    english("time over."),          english("DMA error."),
};
// Compared with the whole status, not tested as a bit. 0x0002 alone gives "wrong drive number.",
// while 0x0003 gives "drive not ready." and "write protected.", since bit 1 then counts like the
// others.
constexpr std::uint16_t drive_number_status = 0x0002;

void report_disk_error(Console& console, const tarvexin::Error& error, std::string_view data_set) {
  char number[16];
  std::snprintf(number, sizeof number, "%05d", static_cast<int>(error.place.number));
  const tarvexin::SectorPlace& place = error.place;
  // An empty name means the sector belongs to the label cylinder, so the message leaves the data
  // set out.
  if (data_set.empty()) {
    console.message(english("sector %s (cylinder %d, head %d, record %d) of the label cylinder did not read:\n"),
                    {PlainText{number}, place.cylinder, place.head, place.record});
  } else {
    const std::string shown = screen_name(data_set);
    console.message(english("sector %s (cylinder %d, head %d, record %d) of data set %s did not read:\n"),
                    {PlainText{number}, place.cylinder, place.head, place.record, ShiftJisText{shown}});
  }
  // Bold type for the cause, switched off again below; both sequences depend on the same test, so
  // a console without escapes gets neither.
  if (console.escapes()) console.write(PlainText{"\x1b[1m"});
  if (error.status == drive_number_status) {
    console.write(PlainText{"  "});
    console.write(english("wrong drive number."));
  }
  // Bit n picks status_messages[n], and several set bits give several messages on the one line.
  // Bits from 8 up have no words here, so a status with none of the low eight prints just the line
  // end.
  for (int bit = 0; bit < 8 && error.status != drive_number_status; ++bit) {
    if ((error.status >> bit & 1) == 0) continue;
    console.write(PlainText{"  "});
    console.write(status_messages[bit]);
  }
  if (console.escapes()) console.write(PlainText{"\x1b[0m"});
  console.write(PlainText{"\n"});
}

}  // namespace

// The same choice as in report_disk_error, but as one string of untranslated message texts: 0x0018
// has bits 3 and 4 and gives "record not found. CRC error.". A status with none of the low eight
// bits set gives an empty string.
std::string disk_error_words(std::uint16_t status) {
  if (status == drive_number_status) return english("wrong drive number.").msgid;
  std::string words;
  for (int bit = 0; bit < 8; ++bit)
    if ((status >> bit & 1) != 0) words += (words.empty() ? "" : " ") + std::string(status_messages[bit].msgid);
  return words;
}

void report_standard_output_failure(Console& console, int host_error) {
  // A broken pipe stays silent; any other error is named by the system's own text for it.
  if (host_error == EPIPE) return;
  console.message(english("cannot write the standard output (%s)\n"), {Utf8Text{std::strerror(host_error)}});
}

void linux_report_image_error(Console& console, const std::string& path, const tarvexin::ImageError& error) {
  using Kind = tarvexin::ImageError::Kind;
  // The messages about the format and a broken image name the path the user gave; those about a
  // file that could not be read name the refused one.
  const HostText shown{path};
  // The file refused is the one named, or another of its set.
  const HostText refused{error.refused_path.empty() ? path : error.refused_path};
  switch (error.kind) {
    case Kind::cannot_read:
      return console.message(english("cannot read the image file %s (%s)\n"),
                             {refused, Utf8Text{std::strerror(error.host_error)}});
    case Kind::not_a_file:
      return console.message(english("cannot read the image file %s (%s)\n"), {refused, english("not a regular file")});
    case Kind::unknown_format: return console.message(english("the format of the image file %s is not known\n"), {shown});
    case Kind::unsupported:
      return console.message(english("the format of the image file %s is not supported (%s)\n"),
                             {shown, fault_words(error.fault)});
    case Kind::broken: {
      // One variable of the type that %lu wants, shared by the three messages below. The fault's
      // own file is tested first, so an offset in a named file is reported as such even if the
      // unpacked mark is set too.
      const unsigned long offset = error.offset;
      if (!error.fault_file.empty())
        return console.message(english("the image file %s is broken (offset %lu of %s: %s)\n"),
                               {shown, offset, HostText{error.fault_file}, fault_words(error.fault)});
      if (error.offset_in_unpacked_image)
        return console.message(english("the image file %s is broken (offset %lu unpacked: %s)\n"),
                               {shown, offset, fault_words(error.fault)});
      return console.message(english("the image file %s is broken (offset %lu: %s)\n"), {shown, offset, fault_words(error.fault)});
    }
    // No message here, whereas linux_report_error answers its own stopped kind with "interrupted".
    case Kind::stopped: return;
  }
}

void linux_report_error(Console& console, const tarvexin::Error& error, const std::string& destination_prefix,
                        std::string_view data_set) {
  using Kind = tarvexin::Error::Kind;
  switch (error.kind) {
    case Kind::disk_error: return report_disk_error(console, error, data_set);
    case Kind::volume_sector_size:
    case Kind::volume_extension_count: return console.message(english("the volume label is not valid\n"));
    case Kind::volume_type: {
      const auto& [type, length] = error.volume_type_positions;
      // Each of the two label characters is made a string of length one, so that screen_text can
      // turn it into what the screen shows.
      return console.message(english("the volume label is not valid (position 72 '%s', position 76 '%s' name no type)\n"),
                             {ShiftJisText{screen_text(std::string(1, type))}, ShiftJisText{screen_text(std::string(1, length))}});
    }
    case Kind::too_many_extensions: return console.message(english("at most 3 label extension cylinders can be read\n"));
    case Kind::extensions_not_256:
      return console.message(english("label extension cylinders on a diskette whose sectors are not of 256 bytes\n"));
    case Kind::no_memory_for_labels: return console.message(english("not enough memory to run the program\n"));
    case Kind::out_of_memory: return console.message(english("not enough memory to run\n"));
    case Kind::write_failed: {
      const std::string shown_name = screen_name(error.data_set);
      // The prefix is host text and the data set's name diskette text, so they go to the console
      // as two arguments of different kinds, with no separator between them.
      return console.message(english("cannot write the file %s%s\n"), {HostText{destination_prefix}, ShiftJisText{shown_name}});
    }
    case Kind::stopped: return console.message(english("interrupted\n"));
    case Kind::no_such_data_set:
    // These two kinds print nothing here.
    case Kind::label_refused: return;
  }
}
