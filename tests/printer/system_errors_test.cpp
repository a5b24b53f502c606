// SPDX-License-Identifier: MIT
// The system's failures as the program's error numbers, by table.

#include "printer/system_errors.hpp"

#include <gtest/gtest.h>
#include <linux/lp.h>

#include <cerrno>
#include <cstring>

namespace printer {
namespace {

struct Mapping {
  int system_error;
  int expected;
};

TEST(SystemErrors, OpenFailures) {
  const Mapping cases[] = {
      {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 75}, {EPERM, 75},  {EISDIR, 75}, {ELOOP, 75},
      {EROFS, 70},  {ETXTBSY, 70}, {EBUSY, 70},  {EMFILE, 67}, {ENFILE, 67}, {ENOSPC, 67},
      {EDQUOT, 67}, {ENXIO, 68},   {ENODEV, 68}, {EIO, 57},    {EINVAL, 57},
  };
  for (const auto& c : cases)
    EXPECT_EQ(base::number(open_errno_error(c.system_error)), c.expected) << std::strerror(c.system_error);
}

TEST(SystemErrors, FileWriteFailures) {
  const Mapping cases[] = {{ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61}, {EROFS, 70},
                           {EACCES, 70}, {EPERM, 70},  {EIO, 57},   {EBADF, 57}};
  for (const auto& c : cases)
    EXPECT_EQ(base::number(file_write_error(c.system_error)), c.expected) << std::strerror(c.system_error);
}

TEST(SystemErrors, DeviceWriteFailures) {
  // No descriptor: an EIO whose printer cannot be asked is a device error.
  const Mapping cases[] = {{ENOSPC, 27}, {EPIPE, 25}, {ECONNRESET, 25}, {ENODEV, 68},
                           {ENXIO, 68},  {EIO, 57},   {EINVAL, 57}};
  for (const auto& c : cases)
    EXPECT_EQ(base::number(device_write_error(c.system_error, -1)), c.expected) << std::strerror(c.system_error);
}

// The parallel port's status lines: paper out and error are active high
// and low as the driver gives them, "selected" is high while the printer
// is on line.
TEST(SystemErrors, ParallelPortStatus) {
  const struct {
    const char* what;
    int status;
    int expected;
  } cases[] = {
      {"paper out", LP_POUTPA | LP_PSELECD | LP_PERRORP, 27},
      {"paper out and off line", LP_POUTPA, 27},
      {"off line", LP_PERRORP, 24},
      {"error line", LP_PSELECD, 25},
      {"every line fine", LP_PSELECD | LP_PERRORP, 57},
      {"busy but fine", LP_PSELECD | LP_PERRORP | LP_PBUSY, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(base::number(printer_status_error(c.status)), c.expected) << c.what;
}

}  // namespace
}  // namespace printer
