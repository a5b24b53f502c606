// SPDX-License-Identifier: MIT
// Must not build: the banner library writes to a sink it is given, and
// sees nothing of the printer layer.
#include "printer/print_stream.hpp"
