#pragma once
// The images of a batch: the paths given, with the image files found in the folders among them,
// each KryoFlux set as one image; and the folder of the output directory each one's files go to.
// Both come one image at a time, in the order of the paths, so that what is held is the folders
// being walked and a key for each folder and name met, never the list of every image.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/batch_keys.h"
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
// Any other argument is an image, readable or not. A folder is walked once however many paths
// lead to it: a folder given by the argument given first that names it, one reached through links
// inside the walk (and not given) by the path that comes first.
//
// The walk holds the entries of the folders it is in (those that are still to come), one key
// for each folder it walked, and the arguments.
class ImageWalk {
 public:
  ImageWalk(const std::vector<std::string>& arguments, std::optional<FileIdentity> passed_over);

  // The next image, nothing after the last.
  std::optional<BatchImage> next();

 private:
  // An image, an argument that is not a folder, or a folder still to be read: their paths are
  // where they come in the order, a folder's entries coming after its own path.
  struct Pending {
    enum class Kind { image, argument, folder };
    Kind kind = Kind::image;
    BatchImage image;  // its path orders it; an image's files are {path} when none are given
    std::size_t argument = 0;  // of the argument it comes from, for paths two arguments give
    std::uint64_t order = 0;   // in the order put in
    FileIdentity identity{};   // of a folder
    bool claimed = false;      // a folder given: known to be walked here
  };

  static bool comes_after(const Pending& a, const Pending& b);
  void put(Pending pending);
  // The entries of the folder go in, or its image when it cannot be read.
  void open(Pending& folder);

  std::optional<FileIdentity> passed_over_;
  std::vector<Pending> heap_;  // the least path on top
  BatchKeySet walked_;         // every folder read
  std::uint64_t put_ = 0;
  std::optional<std::string> last_path_;
};

// The folder name an image asks for: its file name without its last extension, or the name of
// the folder that holds a KryoFlux set.
std::string folder_wanted(const BatchImage& image);

// folder/name, with one slash between them.
std::string joined(const std::string& folder, std::string_view name);

// The folder of each image, the images coming one by one in their order: an image that had one
// before (`earlier`, the folder its manifest line names) keeps it, unless an image before it
// kept that folder; the others take the name they ask for, or with -2, -3, ... the first that
// neither an image before them nor `taken` holds. `taken` is every folder the output directory's
// manifest names (those kept among them): what is held besides is a key for each folder given,
// and for each name asked for many times the number of the copy it gave last.
class FolderNames {
 public:
  explicit FolderNames(BatchKeySet taken) : held_(std::move(taken)) {}
  std::string folder_for(const BatchImage& image, const std::string* earlier);

 private:
  BatchKeySet held_;
  BatchKeySet kept_;
  std::map<BatchKey, int> last_copies_;  // of the names asked for many times: the copy given last
};
