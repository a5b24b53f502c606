// SPDX-License-Identifier: MIT
// Must not build: the console lies below the error trap.
#include "trap/trap.hpp"
