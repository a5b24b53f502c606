// SPDX-License-Identifier: MIT
// Builds: each layer may include what lies below it. Built once for every
// library, with only the links of that library (see tests/CMakeLists.txt).
#include LAYER_ALLOWED_HEADER
