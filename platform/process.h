#pragma once
// The process's one signal: SIGINT, which asks the run to stop.

// From now on SIGINT (Ctrl-C) runs the handler, which may do no more than a signal handler may.
// A system call the signal cuts goes on, so that no write is left half done: the program looks
// for the handler's mark between records and sectors and ends there.
void catch_interrupt(void (*handler)(int signal_number));
