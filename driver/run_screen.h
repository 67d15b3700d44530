#pragma once
// The screen of a conversion into files: a line per data set with its running counter, unless
// --quiet keeps all but the failures off it.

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
  RunScreen(Console& console, const std::string& destination_prefix, bool quiet)
      : console_(console), prefix_(destination_prefix), quiet_(quiet) {}

  void refused(std::string_view name) override;
  void not_opened(std::string_view name) override;
  void code_found(const tarvexin::CodeGuess& code) override;
  void converting(std::string_view name) override;
  void record_written(std::int32_t count) override;
  void converted(std::int32_t records) override;
  void written_as_copy(std::string_view name, int copy) override;
  void date_not_set() override;

 private:
  Console& console_;
  const std::string& prefix_;
  bool quiet_;
  RecordCounter counter_;
  std::optional<tarvexin::CodeGuess> code_;  // what AUTO found for the data set of the line
};
