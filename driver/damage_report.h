#pragma once
// What a conversion finds damaged (--salvage): a line on the screen for each label sector taken
// as read or passed over and for each run of damaged records after its data set's count, and
// the same gathered for --damage-report FILE as one JSON document.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

struct DamageReport {
  std::vector<std::string> images;  // the paths as given
  bool reached_data_sets = false;   // the label area was read
  std::vector<tarvexin::DamagedLabel> labels;
  struct DataSet {
    std::string name;  // JIS8, trailing blanks dropped
    std::string prefix;  // the destination as given (host text): the file is prefix and name
    int copy = 0;        // from 2: the file is NAME.copy, beside a data set of the name before
    std::int32_t records = 0;
    std::vector<tarvexin::DamagedRecords> damaged;
  };
  std::vector<DataSet> data_sets;  // each one whose file was opened, in the order converted

  bool any_damage() const;
};

// {"images": [...], "labels": [{"address", "kind"}], "data_sets": [{"name", "file", "records",
// "damaged": [...]}]}: the names and the file in UTF-8.
std::string damage_report_json(const DamageReport& report);

// The run's screen, with the damage lines after its own (none when quiet), gathering the report.
class DamageScreen final : public tarvexin::FileScreen {
 public:
  DamageScreen(Console& console, tarvexin::FileScreen& screen, const std::string& destination_prefix, bool quiet,
               DamageReport& report)
      : console_(console), screen_(screen), prefix_(destination_prefix), quiet_(quiet), report_(report) {}

  void refused(std::string_view name) override { screen_.refused(name); }
  void not_opened(std::string_view name, int host_error) override { screen_.not_opened(name, host_error); }
  void kept(std::string_view name) override { screen_.kept(name); }
  void code_found(const tarvexin::CodeGuess& code) override { screen_.code_found(code); }
  void converting(std::string_view name) override;
  void record_written(std::int32_t count) override;
  void converted(std::int32_t records) override;
  void written_as_copy(std::string_view name, int copy) override;
  void date_not_set() override { screen_.date_not_set(); }
  void labels_read(const std::vector<tarvexin::DamagedLabel>& damaged) override;
  void damaged(const tarvexin::DamagedRecords& records) override;

  // After the run: a data set whose conversion ended early counts the records written before.
  void run_ended();

 private:
  Console& console_;
  tarvexin::FileScreen& screen_;
  const std::string& prefix_;
  bool quiet_;
  DamageReport& report_;
  bool line_open_ = false;  // a data set's line waits for its count
  std::int32_t written_ = 0;  // records of the data set being converted, so far
};

// Refuses a report path that names a file the image was read from (by device and inode, any
// file of a set), before the conversion: true with the message written.
bool damage_report_refused(Console& console, const tarvexin::Image& image, const std::string& path);

// Writes the report to the host path through a temporary file beside it: true once in place,
// false after the line that says why it was not written.
bool write_damage_report(Console& console, const DamageReport& report, const std::string& path);
