// SPDX-License-Identifier: MIT
// Must not build: the banner library draws nothing on the screen.
#include "console/console.hpp"
