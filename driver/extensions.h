#pragma once
// The extensions of the command line: arguments that begin with "-" (the long forms "--name"
// and the short aliases -i, -l, -q, -n, -h), anywhere on the line up to a "--" alone; -i may be
// given several times. They are taken out before the DOS arguments are read, so a line without
// them is read exactly as the DOS command line. The natural forms are read here too: an existing
// image file in first place stands for "-i IMAGE", and with an image given a first argument
// without a drive letter is the destination of a:*.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drives.h"
#include "platform/console.h"
#include "tarvexin/tarvexin.h"

struct FrontEndRequest {
  // The program name, the DOS arguments in their order, then a null pointer: what the DOS
  // command line reading is given.
  std::vector<char*> dos_arguments;
  bool list = false;  // --list, or --json alone
  bool json = false;
  std::string export_path;  // --export FILE; empty when not asked for
  std::string report_path;  // --report FILE.html or FILE.svg, beside the run's work; empty when not asked for
  bool utf8_text = false;   // --utf8
  std::optional<tarvexin::KanjiCode> code;  // --code
  bool quiet = false;       // --quiet: only failure messages on the screen
  bool no_clobber = false;  // -n, --no-clobber: an existing file is kept
  DriveImages drives;       // -i: the image in the source's drive (the first -i)
  // Every -i in the order given: images of the one diskette in the source's drive.
  std::vector<std::string> images;
  bool salvage = false;            // --salvage
  std::string damage_report_path;  // --damage-report FILE; empty when not asked for
  // --batch OUTDIR: the DOS arguments are images and folders of images, each converted whole
  // into a folder of its own in OUTDIR (empty when not asked for), with -j, --force and
  // --sort-manifest.
  std::string batch_directory;
  std::optional<int> jobs;
  bool force = false;
  bool sort_manifest = false;
  // The run is on the Linux command line: it holds an extension (an option that begins with
  // "-" or "--", "--" alone included). A run without one is on the DOS command line, which keeps
  // every byte of the DOS program's behaviour.
  bool linux_face = false;
};

// The message of a line's fault, in English with the words of the line among it.
struct LineFault {
  EnglishText text{""};
  std::string first, second;
};

// What the extensions ask for: a run as the request says, the help, the version, or nothing but
// the message of a fault (an unknown extension, a conflict, a value given twice or not given).
// Every kind but a run without an extension is on the Linux command line.
struct ExtensionReading {
  enum class Kind { run, help, version, fault };
  Kind kind = Kind::run;
  FrontEndRequest request;
  LineFault fault;
};

ExtensionReading read_extensions(int argument_count, char** argument_vector);

// The code --code names: a host's code or AUTO, in either case.
std::optional<tarvexin::KanjiCode> code_named(std::string_view name);
