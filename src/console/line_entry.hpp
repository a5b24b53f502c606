#pragma once
// The edited line entry at the cursor.

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace console {

inline constexpr int kMaxLineLength = 255;

// Writes the prompt, lets the user edit a line of up to 255 characters with
// echo, and returns it on Enter, case as typed, without the Enter; the
// screen line is ended. Ctrl-C or Ctrl-Break ends the program with
// "*Break*" and abort_run(). Error 62 when redirected input ends first.
std::string read_line(Console& console, std::string_view prompt);

}  // namespace console
