/*
 * Forwards a conversion's progress to another screen while gathering a DamageReport, adds the
 * damage lines on the console, and writes the report out as JSON. For each data set converting
 * must come first: it appends the entry that the calls for the record count, the copy number and
 * the damage then fill through back(). run_ended comes after the last of these calls.
 */
#include "driver/damage_report.h"

#include <algorithm>
#include <cstring>

#include "driver/json_text.h"
#include "platform/host_file.h"
#include "platform/host_write.h"

namespace {

std::string without_trailing_blanks(std::string_view name) {
  std::string text(name);
  // For a name of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}


}  // namespace

bool DamageReport::any_damage() const {
  return !labels.empty() ||
         std::any_of(data_sets.begin(), data_sets.end(), [](const DataSet& set) { return !set.damaged.empty(); });
}

std::string damage_report_json(const DamageReport& report) {
  std::string json = "{\n  \"images\": [";
  for (std::size_t i = 0; i < report.images.size(); ++i) json += (i > 0 ? ", " : "") + host_string(report.images[i]);
  json += "],\n  \"labels\": " + damaged_labels_json(report.labels) + ",\n  \"data_sets\": [";
  for (std::size_t i = 0; i < report.data_sets.size(); ++i) {
    const DamageReport::DataSet& set = report.data_sets[i];
    // One JSON string is built from two encodings, each part going through its own function: the
    // prefix is host text, the name JIS8. Prefix out/, name DATA and copy 2 give out/DATA.2; a
    // copy of 0 adds no number.
    std::string file = "\"";
    append_host_text(file, set.prefix);
    append_jis8_text(file, set.name);
    if (set.copy != 0) file += "." + std::to_string(set.copy);
    json += (i > 0 ? ",\n    " : "\n    ") + std::string("{\"name\": ") + jis8_string(set.name) +
            ", \"file\": " + file + "\", \"records\": " + std::to_string(set.records) +
            ", \"damaged\": " + damaged_records_json(set.damaged) + "}";
  }
  // With no data sets the array closes at once as []; otherwise its bracket takes a line of its
  // own.
  return json + (report.data_sets.empty() ? "" : "\n  ") + "]\n}\n";
}

void DamageScreen::converting(std::string_view name) {
  screen_.converting(name);
  // Stays set until converted is called, and so marks a data set that has no final count yet.
  line_open_ = true;
  written_ = 0;
  const std::string shown = without_trailing_blanks(name);
  report_.data_sets.push_back({shown, prefix_, 0, 0, {}});
}

void DamageScreen::record_written(std::int32_t count) {
  screen_.record_written(count);
  written_ = count;
}

void DamageScreen::converted(std::int32_t records) {
  screen_.converted(records);
  line_open_ = false;
  report_.data_sets.back().records = records;
}

void DamageScreen::written_as_copy(std::string_view name, int copy) {
  screen_.written_as_copy(name, copy);
  report_.data_sets.back().copy = copy;
}

void DamageScreen::run_ended() {
  // If converted never came, the last count seen stands in: a run that stops after record 120
  // reports 120. The flag also keeps back() from being called on an empty list.
  if (line_open_) report_.data_sets.back().records = written_;
}

void DamageScreen::labels_read(const std::vector<tarvexin::DamagedLabel>& damaged) {
  report_.reached_data_sets = true;
  report_.labels = damaged;
  // Quiet silences the console lines alone; the report has been filled by now.
  if (quiet_) return;
  for (const tarvexin::DamagedLabel& label : damaged) {
    const std::string address = cchrr(label.place.number);
    const bool volume_label = label.place.cylinder == 0 && label.place.head == 0 && label.place.record == 7;
    const bool kept = label.kind == tarvexin::DamageKind::crc_error;
    console_.format(volume_label ? english("volume label %s: CRC error, used as read\n")
                    : kept       ? english("label sector %s: CRC error, used as read\n")
                                 : english("label sector %s: unreadable, passed over\n"),
                    {PlainText{address}});
  }
}

// After the count; a data set whose conversion ended early keeps its damage for the report alone,
// its line being left open before the fault's message.
void DamageScreen::damaged(const tarvexin::DamagedRecords& records) {
  report_.data_sets.back().damaged.push_back(records);
  if (quiet_ || line_open_) return;
  const std::string address = cchrr(records.place.number);
  const bool kept = records.kind == tarvexin::DamageKind::crc_error;
  // Both ends of the run are included, so equal ends mean a single record, which gets the singular
  // wording.
  if (records.first_record == records.last_record)
    console_.format(kept ? english("   record %d: CRC error at %s\n") : english("   record %d: unreadable at %s\n"),
                    {records.first_record, PlainText{address}});
  else
    console_.format(kept ? english("   records %d-%d: CRC error at %s\n") : english("   records %d-%d: unreadable at %s\n"),
                    {records.first_record, records.last_record, PlainText{address}});
}

bool damage_report_refused(Console& console, const tarvexin::Image& image, const std::string& path) {
  // Renaming over an image would replace the very file being read.
  if (!image.read_from(path)) return false;
  console.message(english("--damage-report: %s is a source image\n"), {HostText{path}});
  return true;
}

bool write_damage_report(Console& console, const DamageReport& report, const std::string& path) {
  const std::string json = damage_report_json(report);
  const int error = write_whole_file(path, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  if (error == 0) return true;
  // This value has its own wording; any other that is not 0 is taken as an errno and put into
  // words by strerror.
  if (error == not_a_regular_file)
    console.message(english("--damage-report: %s cannot be written (%s)\n"), {HostText{path}, english("not a regular file")});
  else
    console.message(english("--damage-report: %s cannot be written (%s)\n"), {HostText{path}, Utf8Text{std::strerror(error)}});
  return false;
}
