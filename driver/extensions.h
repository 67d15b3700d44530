#pragma once
// The extensions of the command line: arguments that begin with "--" (and the short aliases
// -i, -l, -q, -h), anywhere on the line up to a "--" alone. They are taken out before the DOS
// arguments are read, so a line without them is read exactly as the DOS command line.

#include <string>
#include <vector>

struct FrontEndRequest {
  // The program name, the DOS arguments in their order, then a null pointer: what the DOS
  // command line reading is given.
  std::vector<char*> dos_arguments;
  bool list = false;  // --list, or --json alone
  bool json = false;
  std::string export_path;  // --export FILE; empty when not asked for
};

// Reads the extensions, maps the source's drive to the image of -i and sets the conversion
// settings they name. Writes the help or the version and ends the process (exit 0) when either
// is asked for; an unknown extension, a conflict and -i without its file end it with exit 1.
FrontEndRequest read_extensions(int argument_count, char** argument_vector);
