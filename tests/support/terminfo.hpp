// SPDX-License-Identifier: MIT
#pragma once
// A terminal type's string capabilities, read with infocmp.

#include <cstdio>
#include <map>
#include <string>

namespace testing_support {

// Turns a terminfo string value into its bytes.
inline std::string unescape(const std::string& value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '^' && i + 1 < value.size()) {
      const char next = value[++i];
      // Masking with 0x1F maps "^[" (0x5B) to 0x1B; "^?" is the exception, because masking 0x3F
      // would give 0x1F and not the delete byte.
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
    } else if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      switch (next) {
        case 'E':
        case 'e': bytes += '\x1b'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 's': bytes += ' '; break;
        default:
          if (next >= '0' && next <= '7') {
            int code = next - '0';
            // At most two further octal digits are taken, so "\033" gives 3 * 8 + 3 = 27, while in
            // "\1234" the 4 stays a character of its own.
            for (int k = 0; k < 2 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7'; ++k)
              code = code * 8 + (value[++i] - '0');
            // A zero code becomes 0x80, because a NUL byte would end the C string that carries a
            // terminfo value.
            bytes += code == 0 ? '\x80' : static_cast<char>(code);
          } else {
            bytes += next;  // \\ \, \^ \:
          }
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// The string capabilities of a terminal type.
inline std::map<std::string, std::string> terminfo(const std::string& type) {
  std::map<std::string, std::string> caps;
  FILE* pipe = popen(("infocmp -x -1 " + type + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return caps;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    // Capability lines begin with a tab; infocmp's heading lines do not.
    if (line.empty() || line[0] != '\t') continue;
    // The count leaves out the tab and the closing comma: in "\tbel=^G," the comma is at 7, so 6
    // characters remain, "bel=^G". Searching from the end keeps commas inside the value.
    line = line.substr(1, line.find_last_of(',') - 1);
    const auto eq = line.find('=');
    // Flags and numbers have no '=' and are skipped.
    if (eq != std::string::npos) caps[line.substr(0, eq)] = unescape(line.substr(eq + 1));
  }
  pclose(pipe);
  return caps;
}

// A terminal type as a test name: "xterm-256color" becomes "xterm_256color".
inline std::string test_name_of(std::string type) {
  for (char& c : type)
    if (c == '-') c = '_';
  return type;
}

}  // namespace testing_support
