// SPDX-License-Identifier: MIT
// The terminal adapter's entry. In the shared build this is the one symbol
// vellomar-curses.so exports; in the static build the program calls it
// directly.

#include "base/version.hpp"
#include "curses_view.hpp"
#include "terminal_view.hpp"

#define VELLOMAR_EXPORT __attribute__((visibility("default")))

// kVersion views a string literal: its data ends in a NUL.
extern "C" VELLOMAR_EXPORT const char* vellomar_terminal_view_version() { return base::kVersion.data(); }

extern "C" VELLOMAR_EXPORT console::TerminalView* vellomar_open_terminal_view(const console::ViewServices* services) {
  return console::CursesView::open(*services).release();
}
