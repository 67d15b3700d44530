#pragma once
// The entries of a host directory, for a batch that walks folders of images.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/file_identity.h"

enum class EntryKind { file, directory, other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::other;  // as the entry's target is: a link is followed
  FileIdentity identity{};
};

// Every entry but "." and "..", sorted byte-wise by name; or the errno of the host's refusal.
// An entry that names nothing (a dangling link) is of kind other.
Result<std::vector<DirectoryEntry>, int> directory_entries(const std::string& path);

// The kind and identity of what the path names (a link followed); the errno when it names nothing.
Result<DirectoryEntry, int> path_entry(const std::string& path);
