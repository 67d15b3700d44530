/*
 * Sends a whole buffer to a descriptor, looping because one write may take only part; on false,
 * errno tells why.
 */
#include "platform/host_write.h"

#include <unistd.h>

#include <cerrno>

bool write_all(int fd, const void* bytes, std::size_t count) {
  const auto* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(fd, at, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}
