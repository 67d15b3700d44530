#pragma once
// One data set of the diskette into one file of the destination, or into any sink of records.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "convert/code_detection.h"
#include "convert/conversion_settings.h"
#include "convert/data_set_label.h"
#include "convert/record_text.h"
#include "diskette/drive.h"
#include "dos/dos_file.h"

// What a transfer hands its records to. Text lines are made in the sink's own room: line_room
// gives room for at least count bytes (nullptr when the memory for it is lacking) and put_line
// takes the length bytes of a line made there, its 0Ah line ends included. Records copied
// unchanged go to put_record. A put that fails means the bytes did not arrive.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual std::uint8_t* line_room(std::size_t count) = 0;
  virtual bool put_line(std::size_t length) = 0;
  virtual bool put_record(const std::uint8_t* bytes, std::size_t count) = 0;
};

// What stops a transfer before its end. A disk error names the sector and the disk BIOS status
// of its read; a write that failed, the data set it was for.
struct TransferFault {
  enum class Kind { disk_error, write_failed, out_of_memory, stopped };
  Kind kind = Kind::disk_error;
  SectorAddress address{};  // disk_error
  std::uint16_t status = 0;
  std::string name{};       // write_failed: the data set's name, as its label holds it
};

// Records that salvage could not give as they were written: a run of consecutive records (from
// 1) over one sector that did not read well. A record over a sector with a CRC error is made from
// its bytes as read; one over a sector that gave none is the line of the geta mark alone, or in
// BINARY its length of 00h. A record over both kinds counts as over the one that gave none.
struct DamagedRecords {
  std::int32_t first_record = 0;
  std::int32_t last_record = 0;
  SectorAddress address{};
  SectorDamage kind = SectorDamage::unreadable;
};

// What is seen of the records as they go: their beginning, once the transfer has what it needs,
// the count after each one, and under salvage each run of damaged records once it has ended
// (also when the transfer ends early).
class RecordWatcher {
 public:
  virtual ~RecordWatcher() = default;
  virtual void begin() {}
  virtual void record_written(std::int32_t count) = 0;
  virtual void damaged(const DamagedRecords&) {}
};

// How the records of a data set are read and made.
struct TransferSource {
  const Drive& drive;
  const DisketteGeometry& geometry;
  // Set from outside (Ctrl-C): the transfer looks at it before every sector and after every
  // record, and stops there.
  const std::atomic<bool>* stop = nullptr;
  // A sector that does not read well ends nothing: the data set goes on to its end, every record
  // in its place, the damage told to the watcher. Otherwise the first such sector ends the transfer.
  bool salvage = false;
};

// The records of the data set the label describes, read block by block from its extent and
// handed to the sink: as text lines in the form, or unchanged when form is nullptr. Returns the
// number of records handed over.
Result<std::int32_t, TransferFault> transfer_records(const TransferSource& source, const DataSetLabel& label,
                                                     const RecordTextForm* form, RecordSink& sink,
                                                     RecordWatcher& watcher);

// What the screen shows of the data sets a run converts into files, as it happens.
class TransferScreen {
 public:
  virtual ~TransferScreen() = default;
  virtual void refused(std::string_view name) = 0;     // a label whose lengths cannot be read safely
  // The data set's file could not be opened, for the host's reason (an errno value).
  virtual void not_opened(std::string_view name, int host_error) = 0;
  virtual void kept(std::string_view name) = 0;  // its file exists and is kept (no_clobber)
  virtual void code_found(const CodeDetection& code) = 0;  // AUTO found its code, before the file opens
  virtual void converting(std::string_view name) = 0;  // the data set's line begins, its counter at 0
  virtual void record_written(std::int32_t count) = 0;
  virtual void converted(std::int32_t records) = 0;    // the line ends with the count
  // A second data set of a name the run has written went beside the first, as NAME.copy.
  virtual void written_as_copy(std::string_view name, int copy) = 0;
  virtual void date_not_set() = 0;                     // the file's date could not be set
  // Salvage: the damaged records of the data set, after its count (or, when its transfer ended
  // early, before the fault).
  virtual void damaged(const DamagedRecords& records) = 0;
};

// The host names of the files a run has opened, so that a second data set of one name does not
// replace the first.
struct WrittenNames {
  std::vector<std::string> names;
};

// Matches and reads the label; for a data set to convert, writes its records to the file named
// after it in the destination (created, truncated or appended), shows them on the screen as they
// go and dates the file from the label. A name the run has written already goes to NAME.2 (then
// .3, the first that the destination does not hold), unless the data set is appended to it. With
// no_clobber a file that exists is kept and the data set passed over. A file that cannot be
// opened is shown and passed over; a shortage of memory, a failed write, a disk error and a stop
// end the transfer with the fault, the file closed with the records written so far and left
// undated.
Result<void, TransferFault> convert_data_set(const TransferSource& source, const ConversionSettings& settings,
                                             const DosDestination& destination, const char* name,
                                             const std::uint8_t* label, TransferScreen& screen, WrittenNames& written);

// Dates the output file (of that copy number) from the label's YYMMDD, at 00:00:02; false when
// the file cannot be opened for it.
bool stamp_file_date(const DosDestination& destination, const char* name, int copy, std::int32_t date);

// The record text form the settings give a text code.
RecordTextForm record_text_form(const ConversionSettings& settings);

// The code of the data set found from its records, read whole (AUTO); where a sector does not
// read, from the records before it.
Result<CodeDetection, TransferFault> detect_data_set_code(const TransferSource& source, const DataSetLabel& label,
                                                          const ConversionSettings& settings);
