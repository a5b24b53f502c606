// SPDX-License-Identifier: MIT
#pragma once
// The system's paper, as libpaper knows it: for the helpers only, so that
// the program itself never loads libpaper.

#include "printer/page_layout.hpp"

namespace printer {

// The system's paper size, as libpaper knows it (PAPERSIZE, PAPERCONF,
// /etc/papersize, the locale's); A4 where it knows none.
PageSize system_paper();

}  // namespace printer
