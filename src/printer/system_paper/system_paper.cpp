// SPDX-License-Identifier: MIT
#include "system_paper.hpp"

#include <paper.h>

#include <cstdlib>

namespace printer {

PageSize system_paper() {
  PageSize size = kA4;
  paperinit();
  if (const char* name = systempapername()) {
    // Both sides must be positive, or A4 stays. The size is copied out before paperdone ends the
    // use of libpaper, so nothing returned points into its data.
    if (const paper* known = paperinfo(name); known != nullptr && paperpswidth(known) > 0 && paperpsheight(known) > 0)
      size = {paperpswidth(known), paperpsheight(known)};
    std::free(const_cast<char*>(name));  // NOLINT(cppcoreguidelines-pro-type-const-cast): libpaper's own allocation
  }
  paperdone();
  return size;
}

}  // namespace printer
