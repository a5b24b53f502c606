// SPDX-License-Identifier: MIT
// Must not build: the base library includes nothing of the program's own.
#include "printer/destination.hpp"
