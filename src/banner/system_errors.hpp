#pragma once
// What the system's failures are as the program's error numbers.

#include <string>

namespace banner {

// A failed open(2) of the name: 53, 67, 68, 70, 75, 76, 24 or 57.
int open_error(int error, const std::string& name);
// A failed write to an ordinary file, or its close: 61, 70 or 57.
int file_write_error(int error);
// A failed write to a device or FIFO on `fd`: 27, 25, 24, 68 or 57.
int device_write_error(int error, int fd);

}  // namespace banner
