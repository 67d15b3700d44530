#pragma once
// The two help screens of the DOS command line, written to standard error.

void show_usage();
void show_examples();

// The usage text of --help, in English, and the line of --version, on standard output.
void show_help();
void show_version();
