#pragma once
// The edited line entry at the cursor.

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace console {

inline constexpr int kMaxLineLength = 255;

// Writes the prompt, lets the user edit a line of up to 255 characters with
// echo, and returns it on Enter, case as typed, without the Enter; the
// screen line is ended. Every entry starts empty in overwrite mode. The
// line wraps at column 80 and scrolls the text area as it grows. Ctrl-C or
// Ctrl-Break ends the program with "*Break*" and abort_run(). Error 62 when
// redirected input ends before the line does.
std::string read_line(Console& console, std::string_view prompt);

// The text of the function-key legend that Ctrl-T shows on line 25.
std::string function_key_legend_text();

}  // namespace console
