#pragma once
// The command line and the environment variable "KC", read into the conversion settings.

// Returns 0 when the settings are filled and the run goes on, 1 when the command line holds no
// argument. Ends the process itself after an error (exit code 1) and after the example screen (0).
int parse_command_line(int argument_count, char** argument_vector);
