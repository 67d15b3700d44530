#pragma once
// The two help screens, written to standard error.

void show_usage();
void show_examples();
