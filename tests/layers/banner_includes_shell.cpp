// SPDX-License-Identifier: MIT
// Must not build: the banner library sees only the libraries below it.
#include "shell/menu.hpp"
