#pragma once
// A batch: every data set of many images converted in one run, each image into a folder of its
// own in the output directory, several images at a time on threads of the process, each image
// recorded in the directory's manifest as it is done, and what a manifest says is done passed
// over when the batch is run again.

#include <atomic>
#include <string>
#include <vector>

#include "base/result.h"
#include "driver/extensions.h"
#include "platform/console.h"
#include "tarvexin/tarvexin.h"

struct BatchRequest {
  std::string directory;            // OUTDIR, as given
  std::vector<std::string> images;  // the images and folders of images, as given
  tarvexin::ConversionSettings settings;  // the kanji code, UTF-8, salvage
  int jobs = 0;                     // images at a time; 0: one for each processor the process may use
  bool force = false;               // images done before are converted again
  bool sort_manifest = false;       // at the end the manifest holds each image's last line alone, by path
  bool quiet = false;               // no progress line and no summary, only failures
};

// The batch the line asks for: the DOS arguments are its images, but /KC=CODE among them, which
// names the code as --code does. The code is --code's or /KC='s, else KC's, else AUTO. Nothing but
// the message of a fault: no image, /KC= given twice, a code that is none.
Result<BatchRequest, LineFault> batch_request(const FrontEndRequest& request);

// The exit code: 1 when an image failed (after every other image is done), the manifest could not
// be written or the stop flag was set; 2 when an image was damaged and none failed; 0 otherwise.
int run_batch(Console& console, const BatchRequest& request, const std::atomic<bool>* stop);
