#include "driver/run_screen.h"

#include <cstring>
#include <utility>

namespace {

constexpr EnglishText converting_word = english("converting");

}  // namespace

RunScreen::RunScreen(Console& console, const std::string& destination_prefix, bool quiet)
    : console_(console), prefix_(destination_prefix), quiet_(quiet), counter_shown_(!quiet && console.escapes()) {}

void RunScreen::name_column(std::string_view name) {
  const std::string shown = screen_text(name);
  console_.format("%20s   "_text, {ShiftJisText{shown}});
}

void RunScreen::refused(std::string_view name) {
  any_data_set_ = true;
  if (console_.linux_face())
    return console_.message(english("the data set label of %s is not valid: the data set is passed over\n"),
                            {ShiftJisText{screen_name(name)}});
  const std::string shown = screen_text(name);
  console_.format("データセットラベルが不正です : %s \n"_text, {ShiftJisText{shown}});
}

// The destination as the user gave it (Shift_JIS lead bytes or UTF-8 among it, which the screen
// form would garble), then the name as the screen may show it.
void RunScreen::not_opened(std::string_view name, int host_error) {
  any_data_set_ = true;
  any_not_opened_ = true;
  code_.reset();
  if (console_.linux_face())
    return console_.message(english("cannot open the file %s%s (%s)\n"),
                            {HostText{prefix_}, ShiftJisText{screen_name(name)}, Utf8Text{std::strerror(host_error)}});
  const std::string shown = screen_text(name);
  console_.format("ファイルがオープン出来ません : %s%s \n"_text, {HostText{prefix_}, ShiftJisText{shown}});
}

void RunScreen::kept(std::string_view name) {
  any_data_set_ = true;
  if (quiet_) return;
  name_column(name);
  console_.write(english("kept: the file exists (--no-clobber)\n"));
}

void RunScreen::code_found(const tarvexin::CodeGuess& code) { code_ = code; }

void RunScreen::converting(std::string_view name) {
  any_data_set_ = true;
  name_ = name;
  copy_ = 0;
  in_progress_ = true;
  counter_ = RecordCounter{};
  if (quiet_) return;
  if (!console_.linux_face()) {
    const std::string shown = screen_text(name);
    console_.format("%20s   変換中       "_text, {ShiftJisText{shown}});
    console_.write(PlainText{counter_.text()});
    return;
  }
  if (!counter_shown_) return;
  name_column(name);
  console_.write(converting_word);
  console_.write(PlainText{"       "});
  console_.write(PlainText{counter_.text()});
}

void RunScreen::record_written(std::int32_t) {
  if (!counter_shown_) return;
  counter_.count_up();
  console_.write(PlainText{counter_.text()});
}

// The count, and where AUTO chose the code, the code it was converted in (with "tie" where
// other codes give the same lines). AUTO is the Linux command line's alone.
void RunScreen::converted(std::int32_t records) {
  in_progress_ = false;
  const std::optional<tarvexin::CodeGuess> code = std::exchange(code_, std::nullopt);
  if (quiet_) return;
  if (!console_.linux_face()) return console_.format("\x1b[13Dレコード数 : %5d\n"_text, {records});
  // Back to the start of the line over the counter, whose width the language's word decides.
  if (counter_shown_) console_.write(PlainText{"\r"});
  name_column(name_);
  if (!code)
    console_.format(english("records: %5d"), {records});
  else if (code->tie.size() > 1)
    console_.format(english("records: %5d  (AUTO: %s, tie)"), {records, PlainText{tarvexin::kanji_code_name(code->guess)}});
  else
    console_.format(english("records: %5d  (AUTO: %s)"), {records, PlainText{tarvexin::kanji_code_name(code->guess)}});
  console_.write(PlainText{counter_shown_ ? "\x1b[K\n" : "\n"});
}

// The name as the screen shows it, trailing blanks dropped, and the name it was written as.
void RunScreen::written_as_copy(std::string_view name, int copy) {
  copy_ = copy;
  if (quiet_) return;
  const std::string shown = screen_name(name);
  const std::string copy_name = shown + "." + std::to_string(copy);
  if (console_.linux_face())
    console_.format(english("%s written as %s\n"), {ShiftJisText{shown}, ShiftJisText{copy_name}});
  else
    console_.format("%s → %s\n"_text, {ShiftJisText{shown}, ShiftJisText{copy_name}});
}

void RunScreen::date_not_set() {
  if (!console_.linux_face()) {
    console_.write_standard_output("setftime err\n");
    return;
  }
  const std::string file = screen_name(name_) + (copy_ == 0 ? "" : "." + std::to_string(copy_));
  console_.message(english("cannot set the date of the file %s%s\n"), {HostText{prefix_}, ShiftJisText{file}});
}
