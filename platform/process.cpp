#include "platform/process.h"

#include <signal.h>

#include <cstdlib>

#include "platform/console.h"

namespace {

volatile sig_atomic_t interrupt_arrived = 0;
void (*interrupt_handler)(int) = nullptr;
void (*close_files)() = nullptr;
bool throw_at_end = false;

extern "C" void note_interrupt(int) { interrupt_arrived = 1; }

}  // namespace

void end_process(int exit_code) {
  flush_console();
  if (close_files != nullptr) close_files();
  if (throw_at_end) throw ProcessEnded{exit_code};
  std::exit(exit_code);
}

void set_end_process_throws(bool on) { throw_at_end = on; }

void set_close_files_at_end(void (*close_all)()) { close_files = close_all; }

void install_keyboard_interrupt_handler(void (*handler)(int)) {
  interrupt_handler = handler;
  struct sigaction action {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a write cut by the signal goes on; the poll ends the run
  sigaction(SIGINT, &action, nullptr);
}

void poll_keyboard_interrupt() {
  if (interrupt_arrived == 0 || interrupt_handler == nullptr) return;
  interrupt_arrived = 0;
  interrupt_handler(SIGINT);
}
