// SPDX-License-Identifier: MIT
// Must not build: the printer library lies beside the console, not above it.
#include "console/console.hpp"
