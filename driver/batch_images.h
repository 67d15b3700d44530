#pragma once
// The images of a batch: the paths given, with the image files found in the folders among them,
// each KryoFlux set as one image; and the folder of the output directory each one's files go to.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

struct BatchImage {
  std::string path;                // as given, or as the walk of a folder given made it
  std::vector<std::string> files;  // whose bytes the image is: a KryoFlux set's in name order
  std::string folder;              // its folder's name in the output directory
  int walk_error = 0;              // a folder the walk could not read: the host's errno
};

// The images the arguments name, sorted byte-wise by path, each once. A folder is walked, its
// subfolders too (hidden entries and the folder `passed_over`, the output directory, passed
// over): a file whose name ends in an image extension (.imd .td0 .d88 .d77 .dsk .scp .hfe .raw
// .img .ima, in either case) is an image, and the stream files of a KryoFlux set
// (PREFIXnn.s.raw) are one. A folder that cannot be read stands as an image with its walk_error.
// Any other argument is an image, readable or not.
std::vector<BatchImage> gather_images(const std::vector<std::string>& arguments,
                                      const std::optional<FileIdentity>& passed_over);

// The folder name an image asks for: its file name without its last extension, or the name of
// the folder that holds a KryoFlux set.
std::string folder_wanted(const BatchImage& image);

// folder/name, with one slash between them.
std::string joined(const std::string& folder, std::string_view name);

// Gives each image its folder. An image that had one before (`before`, by path) keeps it; the
// others, in their order, take the name they ask for, or with -2, -3, ... the first that neither
// an image before them nor `taken` (every folder the output directory's manifest names) holds.
void name_folders(std::vector<BatchImage>& images, const std::map<std::string, std::string>& before,
                  const std::set<std::string>& taken);
