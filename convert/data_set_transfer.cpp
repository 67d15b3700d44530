#include "convert/data_set_transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/stop_flag.h"
#include "base/utf8.h"
#include "convert/code_tables.h"
#include "diskette/disk_bios.h"
#include "dos/dos_text.h"
#include "platform/populated_pages.h"

namespace {

// DOS date word: years since 1980 in bits 9 to 15, month in 5 to 8, day in 0 to 4. Two-digit
// years 80 to 99 are 1980 to 1999; 00 to 79 are 2000 to 2079.
constexpr std::uint16_t dos_date_word(int two_digit_year, int month, int day) {
  const int years_since_1980 = two_digit_year >= 80 ? two_digit_year - 80 : two_digit_year + 20;
  return static_cast<std::uint16_t>((years_since_1980 & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

// DOS time word: hours in bits 11 to 15, minutes in 5 to 10, seconds / 2 in 0 to 4.
constexpr std::uint16_t dos_time_word(int hours, int minutes, int seconds) {
  return static_cast<std::uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

static_assert(dos_date_word(91, 3, 15) == (11 << 9 | 3 << 5 | 15));
static_assert(dos_time_word(0, 0, 2) == 0x0001);

// The block also goes back when a transfer stops inside it.
struct FreeMemory {
  void operator()(std::uint8_t* memory) const { std::free(memory); }
};
using Buffer = std::unique_ptr<std::uint8_t[], FreeMemory>;

// dos_text: lines with CR LF ends in a file that may end in a Ctrl-Z; UTF-8 text, like binary
// records, goes to the file byte for byte and is appended after its last byte.
DosStream* open_output_file(const DosDestination& destination, const char* name, bool append, bool dos_text,
                            int copy) {
  if (!append) return dos_open_stream(destination, name, dos_text ? "wt" : "wb", copy);
  if (!dos_text) return dos_open_stream(destination, name, "a+b");
  DosStream* file = dos_open_stream(destination, name, "r+t");
  return file != nullptr ? file : dos_open_stream(destination, name, "wt");
}

// Text lines go after the existing text: a Ctrl-Z left at the end (one was removed on opening)
// is overwritten; on an empty file both requests are refused and writing starts at the start.
void position_for_append(DosStream* file) {
  dos_seek_from_end(file, -1);
  if (dos_read_char(file) == -1) {
    dos_clear_state(file);
    dos_seek_from_end(file, -1);
  } else {
    dos_seek_from_end(file, 0);
  }
}

// An output file as a sink: lines made in the stream's buffer, their line ends widened there in
// text mode.
class DosFileSink final : public RecordSink {
 public:
  explicit DosFileSink(DosStream* file) : file_(file) {}
  std::uint8_t* line_room(std::size_t count) override { return dos_text_room(file_, count); }
  bool put_line(std::size_t length) override { return dos_put_text(file_, length); }
  bool put_record(const std::uint8_t* bytes, std::size_t count) override {
    return dos_write_bytes(file_, bytes, count);
  }

 private:
  DosStream* file_;
};

// Records gathered whole as they come from the blocks, for the code to be found from them.
class GatheredRecords final : public RecordSink {
 public:
  // Room for every record the blocks hold, taken at once: a full diskette's megabyte costs one
  // page fault where it would cost 256.
  explicit GatheredRecords(std::size_t room) : records(room) {}
  std::uint8_t* line_room(std::size_t) override { return nullptr; }  // records only
  bool put_line(std::size_t) override { return false; }
  bool put_record(const std::uint8_t* bytes, std::size_t count) override { return records.append(bytes, count); }
  PopulatedBytes records;
};

// Under salvage a record over a sector that gave nothing is 00h, which tells nothing of the code:
// such records are left out of what the code is found from.
struct UnreadRecords final : RecordWatcher {
  void record_written(std::int32_t) override {}
  void damaged(const DamagedRecords& records) override {
    if (records.kind == SectorDamage::unreadable) runs.push_back(records);
  }
  void leave_out(PopulatedBytes& records, std::int32_t record_length) const {
    const auto length = static_cast<std::size_t>(record_length);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
      records.erase(static_cast<std::size_t>(run->first_record - 1) * length,
                    static_cast<std::size_t>(run->last_record) * length);
  }
  std::vector<DamagedRecords> runs;
};

// The bytes of the blocks from the extent begin to the end of data, the most the records take.
std::size_t blocks_bytes(const TransferSource& source, const DataSetLabel& label) {
  if (data_set_is_empty(label)) return 0;
  std::size_t bytes = 0;
  SectorAddress current = sector_address(label.extent_begin.number, source.geometry);
  for (;;) {
    for (int sector = 0; sector < label.sectors_per_block; ++sector) advance_address(current, source.geometry);
    bytes += static_cast<std::size_t>(label.records_per_block) * static_cast<std::size_t>(label.record_length);
    if (is_last_block(label, current)) return bytes;
  }
}

// The data set's line on the screen: it begins once the transfer has its memory (a shortage ends
// the run before it), and its counter follows the records. The damage waits for the line's end.
class DataSetLine final : public RecordWatcher {
 public:
  DataSetLine(TransferScreen& screen, std::string_view name) : screen_(screen), name_(name) {}
  void begin() override { screen_.converting(name_); }
  void record_written(std::int32_t count) override { screen_.record_written(count); }
  void damaged(const DamagedRecords& records) override { damage_.push_back(records); }
  void show_damage() const {
    for (const DamagedRecords& records : damage_) screen_.damaged(records);
  }

 private:
  TransferScreen& screen_;
  std::string_view name_;
  std::vector<DamagedRecords> damage_;
};

// Under salvage, how each sector of the block read: the damage it leaves and where it lies.
struct SectorOfBlock {
  SectorDamage damage = SectorDamage::none;
  SectorAddress address{};
};

// What the record of that index in the block lies over: of the sectors its bytes fill, the first
// of the worst damage among them; nullptr when they all read well.
const SectorOfBlock* record_damage(const std::vector<SectorOfBlock>& block, std::int32_t index,
                                   std::int32_t record_length, std::int16_t sector_size) {
  const std::int64_t begin = static_cast<std::int64_t>(index) * record_length;
  const std::int64_t last = begin + record_length - 1;
  const SectorOfBlock* worst = nullptr;
  for (std::int64_t s = begin / sector_size; s <= last / sector_size; ++s) {
    const SectorOfBlock& sector = block[static_cast<std::size_t>(s)];
    if (sector.damage != SectorDamage::none && (worst == nullptr || sector.damage > worst->damage)) worst = &sector;
  }
  return worst;
}

// Damaged records gathered into runs of one sector and one kind, each told once it ends.
class DamageRuns {
 public:
  explicit DamageRuns(RecordWatcher& watcher) : watcher_(watcher) {}
  void add(std::int32_t record, const SectorOfBlock* over) {
    const bool continues = open_ && over != nullptr && over->damage == run_.kind &&
                           over->address.number == run_.address.number && record == run_.last_record + 1;
    if (continues) {
      run_.last_record = record;
      return;
    }
    end();
    if (over == nullptr) return;
    run_ = {record, record, over->address, over->damage};
    open_ = true;
  }
  void end() {
    if (open_) watcher_.damaged(run_);
    open_ = false;
  }

 private:
  RecordWatcher& watcher_;
  DamagedRecords run_;
  bool open_ = false;
};

// The line of a record that could not be read: the geta mark alone, in the form's code, with
// the form's line end. Room for it is room for any line, which is at least four bytes.
std::size_t damaged_record_line(std::uint8_t* line, const RecordTextForm& form) {
  std::size_t length = 0;
  if (form.utf8) {
    length = put_utf8(geta_mark_unicode, reinterpret_cast<char*>(line));
  } else {
    line[length++] = static_cast<std::uint8_t>(geta_mark_shift_jis >> 8);
    line[length++] = static_cast<std::uint8_t>(geta_mark_shift_jis & 0xFF);
  }
  if (!form.omit_line_end) line[length++] = 0x0A;
  return length;
}

}  // namespace

RecordTextForm record_text_form(const ConversionSettings& settings) {
  return {.code = settings.kanji_code,
          .keep_trailing_spaces = settings.keep_trailing_spaces,
          .omit_line_end = settings.omit_line_end,
          .utf8 = settings.utf8_text};
}

Result<std::int32_t, TransferFault> transfer_records(const TransferSource& source, const DataSetLabel& label,
                                                     const RecordTextForm* form, RecordSink& sink,
                                                     RecordWatcher& watcher) {
  const std::int32_t record_length = label.record_length;
  const std::int16_t sector_size = data_sector_size(source.geometry);
  // A line is made in the sink's room, with room for each of its line ends to become two bytes.
  const std::size_t line_room = form != nullptr ? 2 * line_buffer_size(record_length, *form) : 0;
  const bool room = form == nullptr || sink.line_room(line_room) != nullptr;
  // Zeroed: a sector of cylinder 0 may be shorter than a data sector, and what it lacks of its
  // place in the block must not show what the memory held before.
  Buffer block(!room ? nullptr
                     : static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(label.sectors_per_block),
                                                              static_cast<std::size_t>(sector_size))));
  if (block == nullptr) return failure(TransferFault{TransferFault::Kind::out_of_memory});
  watcher.begin();

  std::int32_t record_count = 0;
  if (data_set_is_empty(label)) return record_count;
  SectorAddress current = sector_address(label.extent_begin.number, source.geometry);
  SectorRoom sector_room;
  const bool salvage = source.salvage;
  std::vector<SectorOfBlock> block_sectors(salvage ? static_cast<std::size_t>(label.sectors_per_block) : 0);
  const std::vector<std::uint8_t> filled(salvage && form == nullptr ? static_cast<std::size_t>(record_length) : 0);
  DamageRuns runs(watcher);
  const auto ended = [&](TransferFault::Kind kind) {
    runs.end();
    return failure(TransferFault{kind});
  };
  for (;;) {
    bool block_damaged = false;
    for (int sector = 0; sector < label.sectors_per_block; ++sector) {
      if (stop_asked(source.stop)) return ended(TransferFault::Kind::stopped);
      const SectorRead read = read_sector(source.drive, current, source.geometry, sector_room);
      const std::uint16_t status = disk_status(read);
      if (!reads_well(status)) {
        if (!salvage) return failure(TransferFault{TransferFault::Kind::disk_error, current, status});
        block_damaged = true;
      }
      if (salvage) block_sectors[static_cast<std::size_t>(sector)] = {damage_of(read.status), current};
      // A longer one (cylinder 0 head 1 of 256 bytes on a diskette of 128-byte data sectors)
      // gives the block the length of a data sector.
      std::copy_n(read.bytes.begin(), std::min<std::size_t>(read.bytes.size(), static_cast<std::size_t>(sector_size)),
                  block.get() + sector * sector_size);
      advance_address(current, source.geometry);
    }
    const bool last_block = is_last_block(label, current);
    const std::int32_t records = records_in_block(label, last_block);
    for (std::int32_t index = 0; index < records; ++index) {
      const std::uint8_t* record = block.get() + index * record_length;
      const SectorOfBlock* over = nullptr;
      if (block_damaged) [[unlikely]]
        over = record_damage(block_sectors, index, record_length, sector_size);
      const bool unread = over != nullptr && over->damage == SectorDamage::unreadable;
      bool written;
      if (form != nullptr) {
        std::uint8_t* line = sink.line_room(line_room);
        written = sink.put_line(unread ? damaged_record_line(line, *form)
                                       : convert_record_text(record, static_cast<std::int16_t>(record_length), line, *form));
      } else {
        written = sink.put_record(unread ? filled.data() : record, static_cast<std::size_t>(record_length));
      }
      if (!written) return ended(TransferFault::Kind::write_failed);
      watcher.record_written(++record_count);
      if (block_damaged) [[unlikely]]
        runs.add(record_count, over);
      if (stop_asked(source.stop)) return ended(TransferFault::Kind::stopped);
    }
    // A run of damaged records lies in one block, whose sectors are its own.
    runs.end();
    if (last_block) return record_count;
  }
}

Result<CodeDetection, TransferFault> detect_data_set_code(const TransferSource& source, const DataSetLabel& label,
                                                          const ConversionSettings& settings) {
  GatheredRecords gathered(blocks_bytes(source, label));
  UnreadRecords unread;
  const Result<std::int32_t, TransferFault> read = transfer_records(source, label, nullptr, gathered, unread);
  // A disk error is the transfer's to report, which keeps the records before it as a code given
  // would: the code is found from those.
  if (!read && read.error().kind != TransferFault::Kind::disk_error) return failure(read.error());
  unread.leave_out(gathered.records, label.record_length);
  return detect_kanji_code(gathered.records.bytes(), label.record_length, record_text_form(settings));
}

// The copy number a data set's file takes: 0 for its name, from 2 on beside a file of the name
// the run has written.
int copy_number(const DosDestination& destination, const char* name, bool append, const WrittenNames& written) {
  const std::optional<std::string> host_name = host_file_name(name);
  if (append || !host_name) return 0;
  const bool seen = std::any_of(written.names.begin(), written.names.end(),
                                [&](const std::string& other) { return equal_ignoring_case(other, *host_name); });
  if (!seen) return 0;
  int copy = 2;
  while (dos_file_exists(destination, name, copy)) ++copy;
  return copy;
}

Result<void, TransferFault> convert_data_set(const TransferSource& source, const ConversionSettings& given,
                                             const DosDestination& destination, const char* name,
                                             const std::uint8_t* label, TransferScreen& screen, WrittenNames& written) {
  DataSetLabel data_set{};
  const LabelVerdict verdict = parse_data_set_label(given.name_pattern, name, label, source.geometry, data_set);
  if (verdict == LabelVerdict::pass_over) return {};
  if (verdict == LabelVerdict::refuse) {
    screen.refused(name);
    return {};
  }
  const int copy = copy_number(destination, name, given.append, written);
  if (given.no_clobber && dos_file_exists(destination, name, copy)) {
    screen.kept(name);
    return {};
  }
  // AUTO reads the data set once to find its code, which decides how its file is opened.
  ConversionSettings settings = given;
  if (given.detect_code) {
    const Result<CodeDetection, TransferFault> code = detect_data_set_code(source, data_set, given);
    if (!code) return failure(code.error());
    settings.kanji_code = code->guess;
    screen.code_found(*code);
  }

  const bool text = settings.kanji_code != KanjiCode::BINARY;
  const bool dos_text = text && !settings.utf8_text;
  DosStream* file = open_output_file(destination, name, settings.append, dos_text, copy);
  if (file == nullptr) {
    screen.not_opened(name, errno);
    return {};
  }
  if (copy == 0) written.names.push_back(*host_file_name(name));
  if (settings.append && dos_text) position_for_append(file);

  const RecordTextForm form = record_text_form(settings);
  DosFileSink sink(file);
  DataSetLine line(screen, name);
  Result<std::int32_t, TransferFault> records = transfer_records(source, data_set, text ? &form : nullptr, sink, line);
  const bool closed = dos_close(file);
  if (!records) {
    line.show_damage();
    TransferFault fault = records.error();
    if (fault.kind == TransferFault::Kind::write_failed) fault.name = name;
    return failure(std::move(fault));
  }
  if (!closed) {
    line.show_damage();
    return failure(TransferFault{TransferFault::Kind::write_failed, {}, 0, name});
  }
  screen.converted(*records);
  if (copy != 0) screen.written_as_copy(name, copy);
  line.show_damage();
  if (data_set.creation_date != 0 && !stamp_file_date(destination, name, copy, data_set.creation_date))
    screen.date_not_set();
  return {};
}

bool stamp_file_date(const DosDestination& destination, const char* name, int copy, std::int32_t date) {
  const int handle = dos_open_handle(destination, name, copy);
  if (handle < 0) return false;
  dos_set_file_date_time(handle, dos_date_word(date / 10000, date / 100 % 100, date % 100), dos_time_word(0, 0, 2));
  dos_close_handle(handle);
  return true;
}
