#pragma once
// A line of progress for work that lasts (decoding a flux capture; a salvage and a batch as well):
// written anew in its place at each step with a carriage return, and wiped when the work ends, so
// that the next line of the screen takes its place. It needs a terminal and no escape sequence,
// so it goes to no pipe or file, and NO_COLOR and TERM=dumb leave it as it is.

#include <cstddef>
#include <initializer_list>

#include "platform/console.h"

class ProgressLine {
 public:
  // shown false: every step is silent.
  ProgressLine(Console& console, bool shown) : console_(console), shown_(shown) {}
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The line's text now: in the locale's language, short of a terminal's 80 columns.
  void show(EnglishText format, std::initializer_list<ConsoleArgument> arguments);
  // Blanks over the line and the cursor back at its start; nothing when nothing was shown.
  void finish();

 private:
  Console& console_;
  bool shown_;
  std::size_t width_ = 0;  // of the text on the line now, in bytes (no fewer than its columns)
};

// Whether a run shows progress: the Linux command line, standard error a terminal, not --quiet.
bool progress_wanted(const Console& console, bool quiet);
