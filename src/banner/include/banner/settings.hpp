// SPDX-License-Identifier: MIT
#pragma once
// The banner settings: one record for the whole run, never saved. The
// menu sets them; a print job reads them.

#include <cstdint>
#include <string>

namespace banner {

struct BannerSettings {
  std::int16_t centered = 1;        // 1: every band centred on the paper
  std::int16_t width = 80;          // printer line width: 80 or 132
  std::string print_char = "CHAR";  // "CHAR" (the glyphs' own) or one character
  std::string message = " ";        // 1-256 characters, the last a blank
  // The menu's Print makes a sign (the letters along the paper, as tall as
  // it is wide) instead of bands; the command line's --sign sets it.
  bool sign = false;
};

}  // namespace banner
