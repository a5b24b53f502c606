// SPDX-License-Identifier: MIT
#pragma once
// A look at a compiled terminfo entry before the terminal library reads it.
// The library trusts the offsets inside an entry: one that a damaged file
// sends outside its tables makes it read wild memory (and die of SIGSEGV in
// tigetstr). This check refuses such an entry first, cleanly.

#include <string>
#include <string_view>

namespace console {

// The file the terminal library would read for the type: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, then the system's directories; "" when
// there is none.
std::string terminfo_file(std::string_view type);

// True when every table of the entry lies inside the file and every string
// and name offset points at a string that ends inside its table.
bool terminfo_entry_is_sound(std::string_view entry);

}  // namespace console
