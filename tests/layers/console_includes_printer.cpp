// SPDX-License-Identifier: MIT
// Must not build: the console library lies beside the printer, not above it.
#include "printer/print_stream.hpp"
