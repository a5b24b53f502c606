/*
 * Turns an errno into the program's error number according to what failed: an open, a write to a
 * file or a write to a device. Where the errno alone is ambiguous, helpers query the name, the
 * current directory or the printer. The errno arrives as an argument, so those queries may
 * overwrite the global one without changing the answer.
 */
#include "system_errors.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace banner {

namespace {

bool is_dangling_link(const std::string& name) {
  struct stat link {};
  // True for a link with a live target too; only the caller's ENOENT makes it dangling.
  return lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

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

// A printer that answers LPGETSTATUS tells why it failed.
int printer_status_error(int fd) {
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return 57;
  if ((status & LP_POUTPA) != 0) return 27;
  // This bit and the next are set when all is well, so a clear bit is the failure.
  if ((status & LP_PSELECD) == 0) return 24;
  if ((status & LP_PERRORP) == 0) return 25;
  return 57;
}

}  // namespace

int open_error(int error, const std::string& name) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT: return 67;
    default: break;
  }
  // Tested before the name is blamed: in a removed directory, ENOENT gives 68, not 53.
  if (current_directory_unusable()) return 68;
  switch (error) {
    case ENOENT: return is_dangling_link(name) ? 76 : 53;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return 75;
    case EROFS:
    case ETXTBSY:
    case EBUSY: return 70;
    // Opening a FIFO for writing without blocking gives ENXIO while it has no reader.
    case ENXIO: return is_fifo(name) ? 24 : 68;
    case ENODEV: return 68;
    default: return 57;
  }
}

int file_write_error(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61;
    case EROFS:
    case EACCES:
    case EPERM: return 70;
    default: return 57;
  }
}

int device_write_error(int error, int fd) {
  switch (error) {
    case ENOSPC: return 27;
    case EPIPE:
    case ECONNRESET: return 25;
    case EIO: return printer_status_error(fd);
    case ENODEV:
    case ENXIO: return 68;
    default: return 57;
  }
}

}  // namespace banner
