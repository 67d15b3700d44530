#pragma once
// A host file by its device and inode, whatever path names it.

#include <sys/types.h>

struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};
