#pragma once
// The screen of a conversion into files: a line per data set with its running counter, unless
// --quiet keeps all but the failures off it. On the Linux command line the lines are in the
// locale's language, and the counter runs only where standard error takes escape sequences;
// elsewhere a data set's line is written whole once it is converted.

#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// "\e[7D(%5d)" after every record: back over the counter and write it anew. The count only ever
// grows by one, so its text is kept and counted up in place, as %5d would write it.
class RecordCounter {
 public:
  std::string_view text() const { return {text_, static_cast<std::size_t>(end_) + 1}; }

  void count_up() {
    int at = end_ - 1;
    while (at >= first_digit_ && text_[at] == '9') text_[at--] = '0';
    if (at >= first_digit_) {
      ++text_[at];
      return;
    }
    if (first_digit_ > 5) {  // a blank column becomes the new leading digit
      text_[--first_digit_] = '1';
      return;
    }
    // all columns taken: the text grows by one digit
    for (int i = end_; i >= first_digit_; --i) text_[i + 1] = text_[i];
    text_[first_digit_] = '1';
    text_[++end_ + 1] = '\0';
  }

 private:
  char text_[24] = "\x1b[7D(    0)";
  int first_digit_ = 9;  // where the digits begin; five columns, more when the count needs them
  int end_ = 10;         // the place of the closing parenthesis
};

class RunScreen final : public tarvexin::FileScreen {
 public:
  RunScreen(Console& console, const std::string& destination_prefix, bool quiet);

  void refused(std::string_view name) override;
  void not_opened(std::string_view name, int host_error) override;
  void kept(std::string_view name) override;
  void code_found(const tarvexin::CodeGuess& code) override;
  void converting(std::string_view name) override;
  void record_written(std::int32_t count) override;
  void converted(std::int32_t records) override;
  void written_as_copy(std::string_view name, int copy) override;
  void date_not_set() override;

  // A data set's file could not be opened: the run ends with exit code 1 after the scan.
  bool any_not_opened() const { return any_not_opened_; }
  // A data set's line was shown, or would have been but for --quiet: a data set matched.
  bool any_data_set() const { return any_data_set_; }
  // The name of the data set being converted (JIS8), or empty between data sets.
  std::string_view current() const { return in_progress_ ? std::string_view(name_) : std::string_view(); }

 private:
  // The name in the first 20 columns of a line, as the screen may show it.
  void name_column(std::string_view name);

  Console& console_;
  const std::string& prefix_;
  bool quiet_;
  bool counter_shown_;
  bool any_not_opened_ = false;
  bool any_data_set_ = false;
  std::string name_;  // of the last data set whose line began
  int copy_ = 0;      // the copy number its file was written as, 0 for its own name
  bool in_progress_ = false;
  RecordCounter counter_;
  std::optional<tarvexin::CodeGuess> code_;  // what AUTO found for the data set of the line
};
