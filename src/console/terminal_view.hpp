// SPDX-License-Identifier: MIT
#pragma once
// The screen on a real terminal, as the rest of the console sees it. The
// terminal adapter (curses_view.cpp, the only code that talks to ncurses)
// gives it. In the shared build the adapter is a module of its own,
// vellomar-curses.so, which brings ncurses and tinfo with it: it is loaded
// when the menu takes a terminal (PosixTerminal's constructor), so that a
// banner from the command line, a job for a print queue or one to a file
// never loads the terminal library.

#include <memory>
#include <string>
#include <string_view>

#include "console/key_decoder.hpp"
#include "console/screen.hpp"

namespace console {

class TerminalView {
 public:
  TerminalView() = default;
  virtual ~TerminalView() = default;
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Sends the terminal only the cells that differ from what it shows, then
  // places and shapes the cursor. A window smaller than 80x24 gets a notice.
  virtual void render(const Screen& screen) = 0;
  // True while the window is large enough to show the text area.
  virtual bool can_show() const = 0;
  // The window changed size: learn the new size and repaint everything.
  virtual void resize() = 0;
  virtual void beep() const = 0;
  // Gives the terminal back: the screen is cleared in the terminal's own
  // colours, the alternate screen left, and the last screen written into
  // the shell's screen, so that it stays in view with the prompt right below
  // it. Safe to call twice.
  virtual void close(const Screen& last) = 0;

  // True when the terminal was asked for its cursor: the answers end with
  // that of the primary device attributes.
  virtual bool asks_terminal() const = 0;
  // What the terminal answered: the cursor's style and colour it had, which
  // go back at the end. The grey cursor is set only once the colour it
  // replaces is known.
  virtual void take_answer(const TerminalAnswer& answer) = 0;
  // The terminal was given back for a stop and is ours again: called after
  // resize(), which has everything drawn anew. The bytes of
  // take_again_bytes() asked the terminal again what its cursor is.
  virtual void taken_again() = 0;

  // Bytes that take the terminal again after a stop: the cursor asked
  // about, before the alternate screen (kitty keeps a cursor of its own
  // there), then that screen, keypad mode and bracketed paste.
  virtual std::string take_again_bytes() const = 0;
  // True when pasted text comes bracketed (ESC [ 200 ~ ... ESC [ 201 ~).
  virtual bool brackets_paste() const = 0;
};

// What the program lends the adapter. The adapter is a module of its own,
// with its own copies of the console's plain code: whatever holds state of
// the program's comes through here.
struct ViewServices {
  // Sets what a fatal signal writes to give the terminal back.
  void (*set_emergency_reset)(std::string_view bytes) = nullptr;
};

// Takes over the terminal on standard output, or gives nullptr when the
// terminal type cannot be driven (no cursor addressing, an unknown type,
// a damaged description) or when the adapter cannot be loaded; then
// `load_failure` says why the adapter could not be loaded, or is "".
std::unique_ptr<TerminalView> open_terminal_view(const ViewServices& services, std::string& load_failure);

}  // namespace console

// The adapter's entry, which the module exports: the view, or nullptr.
extern "C" console::TerminalView* vellomar_open_terminal_view(const console::ViewServices* services);
// The version of the program the module was built with: a module and a
// program of different builds do not meet.
extern "C" const char* vellomar_terminal_view_version();
