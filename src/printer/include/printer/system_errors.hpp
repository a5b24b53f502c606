// SPDX-License-Identifier: MIT
#pragma once
// What the system's failures are as the program's error numbers.

#include <string>

#include "base/error_codes.hpp"

namespace printer {

using base::ErrorCode;

// A failed open(2) of the name: FileNotFound, TooManyFiles,
// DeviceUnavailable, PermissionDenied, PathFileAccessError, PathNotFound,
// DeviceTimeout (a FIFO with no reader) or DeviceIoError. It looks at the
// name and the current directory to tell some of them apart.
ErrorCode open_error(int error, const std::string& name);
// The same for the errno alone, as if the name were an ordinary path and
// the current directory were fine.
ErrorCode open_errno_error(int error);
// A failed write to an ordinary file, or its close: DiskFull,
// PermissionDenied or DeviceIoError.
ErrorCode file_write_error(int error);
// A failed write to a device or FIFO on `fd`: OutOfPaper, DeviceFault,
// DeviceTimeout, DeviceUnavailable or DeviceIoError; an EIO is told apart
// by the printer's status where it answers LPGETSTATUS.
ErrorCode device_write_error(int error, int fd);
// The parallel-port status word (LPGETSTATUS) of a printer that failed a
// write: paper out is OutOfPaper, not selected DeviceTimeout, the error
// line DeviceFault, anything else DeviceIoError.
ErrorCode printer_status_error(int status);

}  // namespace printer
