#pragma once
// Writing to a host file descriptor.

#include <cstddef>

// What a path names when it must be a regular file (an image, a file written whole) and is not:
// a pipe, a socket, a device where none is wanted. It stands beside the errno values.
inline constexpr int not_a_regular_file = -1;

// Writes every byte, going on where a signal cut a write short; false when the host refused.
bool write_all(int fd, const void* bytes, std::size_t count);
