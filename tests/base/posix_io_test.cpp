// SPDX-License-Identifier: MIT
// The POSIX helpers every part of the program shares.

#include "base/posix_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace base {
namespace {

// What a descriptor gives, up to its end or the limit, and never a byte
// past the limit.
TEST(PosixIo, ReadAllStopsAtTheEndOrAtTheLimit) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{10}, std::size_t{64}}) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const UniqueFd read_end(ends[0]);
    {
      const UniqueFd write_end(ends[1]);
      ASSERT_TRUE(write_all(write_end.get(), "0123456789"));
    }
    EXPECT_EQ(read_all(read_end.get(), limit), std::string("0123456789").substr(0, limit)) << "limit " << limit;
  }
}

// A file installed with the program is beside it where it is there, else
// in the helpers' directory; never in the current directory.
TEST(PosixIo, InstalledFilesAreBesideTheProgramOrInTheHelpersDirectory) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string program(self, static_cast<std::size_t>(n));
  const std::string directory = program.substr(0, program.find_last_of('/'));
  const std::string name = program.substr(directory.size() + 1);
  EXPECT_EQ(installed_file(name, X_OK), program);
  const std::string elsewhere = installed_file("no-such-helper", X_OK);
  EXPECT_EQ(elsewhere.rfind(directory + "/", 0), 0U) << elsewhere;
  EXPECT_NE(elsewhere, directory + "/no-such-helper");
  EXPECT_EQ(elsewhere.substr(elsewhere.size() - std::string("/vellomar/no-such-helper").size()),
            "/vellomar/no-such-helper");
}

}  // namespace
}  // namespace base
