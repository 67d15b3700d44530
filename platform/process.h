#pragma once
// Process services of MS-DOS: ending the program with an exit code, and the keyboard
// interrupt (Ctrl-C, SIGINT on the host).

// Ends the process with the exit code through the normal exit: the console is flushed and every
// open file is written out and closed.
[[noreturn]] void end_process(int exit_code);

// A test or fuzz harness runs the program's procedures in its own process: with this on,
// end_process throws ProcessEnded (after closing files as the exit would) instead of exiting.
struct ProcessEnded {
  int exit_code;
};
void set_end_process_throws(bool on);

// Installs the program's keyboard-interrupt handler. The signal itself only records that
// Ctrl-C came; the handler runs on the main path at the next poll, which the program makes
// at least once per sector read and per record written.
void install_keyboard_interrupt_handler(void (*handler)(int signal_number));
void poll_keyboard_interrupt();

// Files that must be closed when the process ends (the DOS file services register here).
void set_close_files_at_end(void (*close_all)());
