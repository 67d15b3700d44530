#pragma once
// The command line and the environment variable "KC", read into the conversion settings.

#include "base/sjis_literal.h"
#include "dos/drives.h"
#include "platform/console.h"
#include "tarvexin/tarvexin.h"

// What the DOS command line asks for: a run with the settings filled, the usage screen (no
// argument), the example screen (/H in first place), or nothing but the message of its fault.
// The fault's message is the DOS one; the Linux command line says it in English (translated)
// with the argument at fault.
struct CommandLineReading {
  enum class Kind { run, usage, examples, fault };
  Kind kind = Kind::run;
  SystemText fault{};
  EnglishText linux_fault{""};
  const char* argument = "";
  bool code_given = false;  // by "KC" or /KC=, not the default
};

// The source drive must be a 1 MB floppy drive: one the drives map to a diskette image.
CommandLineReading parse_command_line(int argument_count, char** argument_vector, const DriveImages& drives,
                                      tarvexin::ConversionSettings& settings);
