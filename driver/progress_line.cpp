/*
 * Redraws one console line in place and wipes it at the end, with width_ carrying the length to
 * cover from one call to the next.
 */
#include "driver/progress_line.h"

#include <unistd.h>

#include <string>

void ProgressLine::show(EnglishText format, std::initializer_list<ConsoleArgument> arguments) {
  if (!shown_) return;
  std::string line = "\r" + console_.formatted(format, arguments);
  // Without the carriage return: after 20 bytes, a text of 15 gets 5 blanks.
  const std::size_t width = line.size() - 1;
  // What a longer text before left on the line goes under blanks.
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  console_.write(PlainText{line});
  console_.flush();
}

void ProgressLine::finish() {
  if (width_ == 0) return;
  console_.write(PlainText{"\r" + std::string(width_, ' ') + "\r"});
  console_.flush();
  width_ = 0;
}

bool progress_wanted(const Console& console, bool quiet) {
  return console.linux_face() && !quiet && ::isatty(STDERR_FILENO) == 1;
}
