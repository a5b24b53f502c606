// SPDX-License-Identifier: MIT
#pragma once
// Locales of multibyte character sets that are not UTF-8 (GB18030, Big5),
// made by localedef from the charmaps of Debian's locales package, for
// LOCPATH: nothing of the system is changed. The build makes them once
// (VELLOMAR_TEST_LOCALES, seconds of localedef a locale); a test finds them
// there, and makes them itself into a temporary directory only where the
// build has not.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace testing_support {

class MadeLocales {
 public:
  // Each name is LANGUAGE_TERRITORY.CHARMAP, as "zh_CN.GB18030".
  MadeLocales(std::initializer_list<std::string> names) {
#ifdef VELLOMAR_TEST_LOCALES
    if (all_made(VELLOMAR_TEST_LOCALES, names)) {
      path_ = VELLOMAR_TEST_LOCALES;
      return;
    }
#endif
    path_ = dir_.path();
    for (const std::string& name : names) {
      const std::size_t dot = name.find('.');
      const std::string command = "localedef -c -f " + name.substr(dot + 1) + " -i " + name.substr(0, dot) + " '" +
                                  dir_.path() + "/" + name + "' >/dev/null 2>&1";
      [[maybe_unused]] const int status = std::system(command.c_str());
      if (!all_made(dir_.path(), {name})) missing_ += name + " ";
    }
  }
  // LOCPATH for them.
  const std::string& path() const { return path_; }
  // The names localedef could not make ("" when it made them all).
  const std::string& missing() const { return missing_; }

 private:
  static bool all_made(const std::string& dir, std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
      struct stat made {};
      if (stat((dir + "/" + name + "/LC_CTYPE").c_str(), &made) != 0) return false;
    }
    return true;
  }

  TempDir dir_;
  std::string path_;
  std::string missing_;
};

}  // namespace testing_support
