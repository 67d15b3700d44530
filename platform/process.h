#pragma once
// The process as a whole: its one signal, SIGINT, which asks the run to stop, and how it takes
// memory.

// From now on SIGINT (Ctrl-C) runs the handler, which may do no more than a signal handler may.
// A system call the signal cuts goes on, so that no write is left half done: the program looks
// for the handler's mark between records and sectors and ends there.
void catch_interrupt(void (*handler)(int signal_number));

// From now on a block of 256 KB or more (an image's bytes, a data set's file) is taken from the
// system for itself and handed back when it is freed. Threads that each hold one image at a time
// then hold no more than that, where the allocator's arenas would keep what each ever held.
void hand_large_blocks_back();
