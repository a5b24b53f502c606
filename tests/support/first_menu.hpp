// SPDX-License-Identifier: MIT
#pragma once
// The menu as the program draws it, for every test that reads it.

#include <string>
#include <vector>

#include "base/version.hpp"

namespace testing_support {

// The menu's title and what --version prints, from the build's version.
inline const std::string kTitle = "VELLOMAR " + std::string(base::kVersion);
inline const std::string kVersionLine = "vellomar " + std::string(base::kVersion) + "\n";

// The line the menu ends with, and what a test waits for.
inline constexpr const char* kMenuPrompt = "Press key corresponding to function...";

// The 18 lines of the menu with these values, each up to its last written
// cell: the Width line ends in the number's trailing blank, the Message line
// in the message's final blank.
inline std::vector<std::string> menu_lines(const std::string& centered = "Yes", const std::string& width = " 80 ",
                                           const std::string& character = "CHAR", const std::string& message = " ") {
  return {"",
          "",
          kTitle,
          "Prints a message as a banner of big block letters on the printer.",
          "A band holds 11 characters at 80 columns and 18 at 132 columns.",
          "The banner goes to LPT1.DOS in the current directory.",
          "Settings last for this run only.",
          "",
          "     <1> Centered   = " + centered,
          "     <2> Width      =" + width,
          "     <3> Character  = " + character,
          "     <4> Message    = " + message,
          "",
          "     <5> Print Message",
          "     <6> Exit Program",
          "",
          std::string("      ") + kMenuPrompt,
          ""};
}

inline std::string without_trailing_blanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The menu's lines as the screen shows them, trailing blanks removed.
inline std::vector<std::string> shown_menu_lines() {
  std::vector<std::string> lines = menu_lines();
  for (auto& line : lines) line = without_trailing_blanks(line);
  return lines;
}

}  // namespace testing_support
