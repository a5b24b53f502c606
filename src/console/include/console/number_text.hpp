// SPDX-License-Identifier: MIT
#pragma once
// Number texts: a sign place ("-" or a blank), the digits, one trailing blank.

#include <cstdint>
#include <string>

namespace console {

// 80 gives " 80 ", -32768 gives "-32768 ".
std::string format_number(std::int16_t value);

// At most 7 significant digits, rounded half up, trailing zeros dropped;
// fixed form while it fits in 7 places, else mantissa and "E+nn"/"E-nn".
// 0.5 gives " .5 ", 1e7 gives " 1E+07 ", 1e-8 gives " 1E-08 ". An
// infinity or NaN has no number text: error 5.
std::string format_number(float value);

}  // namespace console
