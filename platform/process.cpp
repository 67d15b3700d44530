/*
 * Installs the SIGINT handler with sigaction and fixes malloc's mmap threshold, which glibc would
 * otherwise raise as large mapped blocks are freed.
 */
#include "platform/process.h"

#include <malloc.h>
#include <signal.h>

void catch_interrupt(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void hand_large_blocks_back() { ::mallopt(M_MMAP_THRESHOLD, 256 * 1024); }
