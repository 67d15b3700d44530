/*
 * Looks up one path or lists a folder, using stat so that a link yields its target's kind and
 * identity; both routes build their entries through entry_of.
 */
#include "platform/host_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace {

DirectoryEntry entry_of(std::string name, const struct stat& status) {
  const EntryKind kind = S_ISDIR(status.st_mode) ? EntryKind::directory
                         : S_ISREG(status.st_mode) ? EntryKind::file
                                                   : EntryKind::other;
  return {std::move(name), kind, {status.st_dev, status.st_ino}};
}

}  // namespace

Result<DirectoryEntry, int> path_entry(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failure(errno);
  return entry_of(path, status);
}

Result<std::vector<DirectoryEntry>, int> directory_entries(const std::string& path) {
  DIR* listing = ::opendir(path.c_str());
  if (listing == nullptr) return failure(errno);
  // Names from readdir are bare, so the folder goes in front: "a" becomes "a/", while "/" stays as
  // it is.
  const std::string folder = path.ends_with('/') ? path : path + "/";
  std::vector<DirectoryEntry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::stat((folder + name).c_str(), &status) == 0)
      entries.push_back(entry_of(name, status));
    else
      entries.push_back({name, EntryKind::other, {}});
    // readdir returns null both at the end and on failure; a stat that failed on a dangling link
    // would otherwise leave an errno that passes for a failed listing.
    errno = 0;
  }
  // Saved first, since closedir may change errno.
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return failure(error);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}
