// SPDX-License-Identifier: MIT
// The look at a terminfo entry before the terminal library reads it.

#include "console/terminfo_check.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/posix_io.hpp"
#include "support/temp_dir.hpp"

namespace console {
namespace {

// Checks that intact terminfo entries pass, that damaged ones are refused and that the file is
// found where the terminal library would look. entry_of joins the two steps, finding the file and
// reading its bytes, and the damage test spoils copies of what it returns. The search depends on
// the TERMINFO variable, which belongs to the whole process, so the test that sets it also removes
// it.
std::string entry_of(const std::string& type) { return base::read_small_file(terminfo_file(type)); }

// Every entry the system has passes: a refusal costs the user the screen.
TEST(TerminfoCheck, EveryInstalledEntryIsSound) {
  int checked = 0;
  for (const std::string root : {"/lib/terminfo", "/usr/share/terminfo"}) {
    DIR* letters = opendir(root.c_str());
    if (letters == nullptr) continue;
    while (const dirent* letter = readdir(letters)) {
      // Also skips "." and "..", which would lead the walk back up.
      if (letter->d_name[0] == '.') continue;
      const std::string directory = root + "/" + letter->d_name;
      DIR* entries = opendir(directory.c_str());
      if (entries == nullptr) continue;
      while (const dirent* entry = readdir(entries)) {
        if (entry->d_name[0] == '.') continue;
        const std::string bytes = base::read_small_file(directory + "/" + entry->d_name);
        EXPECT_TRUE(terminfo_entry_is_sound(bytes)) << directory << "/" << entry->d_name;
        ++checked;
      }
      closedir(entries);
    }
    closedir(letters);
  }
  // Without this the test would pass on a system where neither directory exists.
  EXPECT_GT(checked, 10);
}

TEST(TerminfoCheck, DamageThatSendsTheLibraryAstray) {
  const std::string good = entry_of("xterm-256color");
  ASSERT_GT(good.size(), 64u);
  // The undamaged entry must pass first, or the refusals below would prove nothing about the
  // damage.
  ASSERT_TRUE(terminfo_entry_is_sound(good));
  // Takes the bytes by value, so each case spoils its own copy and good stays whole.
  const auto set = [](std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  // The header is six little-endian 16-bit numbers, 12 bytes in all. Byte 2 is the low half of the
  // length of the names, which follow the header, so with a length of 37 their closing NUL is byte
  // 48. Byte 9 is the high half of the fifth number, and 0xff there makes it negative.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"only a header", good.substr(0, 12)},
      {"cut in the string table", good.substr(0, good.size() / 2)},
      {"a wrong magic number", set(good, 0, 0x1B)},
      {"names that do not end", set(good, 12 + static_cast<unsigned char>(good[2]) - 1, 'x')},
      {"a negative count", set(good, 9, '\xff')},
  };
  for (const auto& c : cases) EXPECT_FALSE(terminfo_entry_is_sound(c.bytes)) << c.what;
}

TEST(TerminfoCheck, FindsTheEntryWhereTheLibraryLooks) {
  const testing_support::TempDir dir;
  const std::string own = dir / "x";
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  { std::ofstream(own + "/xterm-256color") << "mine"; }
  // Where the file system has no case, the letter's directory is its
  // number in lower-case hexadecimal ('z' is 7a).
  const std::string by_number = dir / "7a";
  ASSERT_EQ(mkdir(by_number.c_str(), 0755), 0);
  { std::ofstream(by_number + "/zterm-mine") << "mine"; }
  setenv("TERMINFO", dir.path().c_str(), 1);
  EXPECT_EQ(terminfo_file("xterm-256color"), own + "/xterm-256color");
  EXPECT_EQ(terminfo_file("zterm-mine"), by_number + "/zterm-mine");
  // The checks before this are EXPECTs, so a failure cannot skip it. From here on the system's own
  // directories are searched.
  unsetenv("TERMINFO");
  EXPECT_NE(terminfo_file("xterm-256color"), "");
  EXPECT_EQ(terminfo_file("no-such-terminal"), "");
  // The name becomes part of a path, so one that climbs out of the directory must find nothing,
  // even if such a file exists.
  EXPECT_EQ(terminfo_file("../etc/passwd"), "");
}

}  // namespace
}  // namespace console
