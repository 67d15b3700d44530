#pragma once
// Writing to a host file descriptor.

#include <cstddef>

// Writes every byte, going on where a signal cut a write short; false when the host refused.
bool write_all(int fd, const void* bytes, std::size_t count);
