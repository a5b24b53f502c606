// SPDX-License-Identifier: MIT
#include "printer/system_errors.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace printer {

namespace {

// lstat looks at the link itself, so this says only that the name is a link; that its target is
// missing follows from the ENOENT open_error checks first.
bool is_dangling_link(const std::string& name) {
  struct stat link {};
  return lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

// stat follows links, so a link to a FIFO counts as one.
bool is_fifo(const std::string& name) {
  struct stat target {};
  return stat(name.c_str(), &target) == 0 && S_ISFIFO(target.st_mode);
}

bool current_directory_unusable() {
  struct stat here {};
  if (stat(".", &here) != 0) return true;
  if (here.st_nlink == 0) return true;  // removed while we stand in it
  return access(".", R_OK | X_OK) != 0;
}

// ENOSPC and EDQUOT count here because this judges a failed open; from a write, file_write_error
// turns the same two into DiskFull.
bool is_out_of_handles(int error) { return error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT; }

}  // namespace

ErrorCode open_errno_error(int error) {
  if (is_out_of_handles(error)) return ErrorCode::TooManyFiles;
  switch (error) {
    case ENOENT: return ErrorCode::FileNotFound;
    case ENOTDIR: return ErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return ErrorCode::PathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EBUSY: return ErrorCode::PermissionDenied;
    case ENXIO:
    case ENODEV: return ErrorCode::DeviceUnavailable;
    default: return ErrorCode::DeviceIoError;
  }
}

ErrorCode open_error(int error, const std::string& name) {
  if (is_out_of_handles(error)) return ErrorCode::TooManyFiles;
  // Comes before the name is looked at, so ENOENT in a removed directory gives DeviceUnavailable,
  // not FileNotFound.
  if (current_directory_unusable()) return ErrorCode::DeviceUnavailable;
  // A link that leads nowhere names a directory that does not exist; a
  // FIFO that refuses us has no reader, a printer that is not ready.
  if (error == ENOENT && is_dangling_link(name)) return ErrorCode::PathNotFound;
  if (error == ENXIO && is_fifo(name)) return ErrorCode::DeviceTimeout;
  return open_errno_error(error);
}

ErrorCode file_write_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM: return ErrorCode::PermissionDenied;
    default: return ErrorCode::DeviceIoError;
  }
}

// Paper out is active when set, but the selected and error bits report trouble when clear. The
// order decides between several: 0x30 (paper out, selected, error bit clear) gives OutOfPaper,
// 0x10 DeviceFault, 0 DeviceTimeout, and 0x18, with nothing wrong to report, DeviceIoError.
ErrorCode printer_status_error(int status) {
  if ((status & LP_POUTPA) != 0) return ErrorCode::OutOfPaper;
  if ((status & LP_PSELECD) == 0) return ErrorCode::DeviceTimeout;
  if ((status & LP_PERRORP) == 0) return ErrorCode::DeviceFault;
  return ErrorCode::DeviceIoError;
}

ErrorCode device_write_error(int error, int fd) {
  switch (error) {
    case ENOSPC: return ErrorCode::OutOfPaper;
    case EPIPE:
    case ECONNRESET: return ErrorCode::DeviceFault;
    // EIO alone gives no cause, so the printer port is asked for its status; fd must still be
    // open. A descriptor that does not answer LPGETSTATUS stays a plain DeviceIoError.
    case EIO: {
      int status = 0;
      if (ioctl(fd, LPGETSTATUS, &status) != 0) return ErrorCode::DeviceIoError;
      return printer_status_error(status);
    }
    case ENODEV:
    case ENXIO: return ErrorCode::DeviceUnavailable;
    default: return ErrorCode::DeviceIoError;
  }
}

}  // namespace printer
