#include "driver/run_screen.h"

void RunScreen::refused(std::string_view name) {
  const std::string shown = screen_text(name);
  console_.format("データセットラベルが不正です : %s \n"_text, {ShiftJisText{shown}});
}

// The destination as the user gave it (Shift_JIS lead bytes or UTF-8 among it, which the screen
// form would garble), then the name as the screen may show it.
void RunScreen::not_opened(std::string_view name) {
  const std::string shown = screen_text(name);
  console_.format("ファイルがオープン出来ません : %s%s \n"_text, {HostText{prefix_}, ShiftJisText{shown}});
  code_.reset();
}

void RunScreen::code_found(const tarvexin::CodeGuess& code) { code_ = code; }

void RunScreen::converting(std::string_view name) {
  counter_ = RecordCounter{};
  if (quiet_) return;
  const std::string shown = screen_text(name);
  console_.format("%20s   変換中       "_text, {ShiftJisText{shown}});
  console_.write(PlainText{counter_.text()});
}

void RunScreen::record_written(std::int32_t) {
  counter_.count_up();
  if (!quiet_) console_.write(PlainText{counter_.text()});
}

// The count, and where AUTO chose the code, the code it was converted in (with "tie" where
// other codes give the same lines).
void RunScreen::converted(std::int32_t records) {
  if (!quiet_) {
    if (!code_) {
      console_.format("\x1b[13Dレコード数 : %5d\n"_text, {records});
    } else {
      const char* tie = code_->tie.size() > 1 ? ", tie" : "";
      console_.format("\x1b[13Dレコード数 : %5d  (AUTO: %s%s)\n"_text,
                      {records, PlainText{tarvexin::kanji_code_name(code_->guess)}, PlainText{tie}});
    }
  }
  code_.reset();
}

// The name as the screen shows it, trailing blanks dropped, and the name it was written as.
void RunScreen::written_as_copy(std::string_view name, int copy) {
  if (quiet_) return;
  std::string shown = screen_text(name);
  shown.erase(shown.find_last_not_of(' ') + 1);
  const std::string copy_name = shown + "." + std::to_string(copy);
  console_.format("%s → %s\n"_text, {ShiftJisText{shown}, ShiftJisText{copy_name}});
}

void RunScreen::date_not_set() { console_.write_standard_output("setftime err\n"); }
