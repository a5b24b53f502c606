// SPDX-License-Identifier: MIT
#pragma once
// The terminal adapter's signals. The handlers only record what happened
// and wake the loop through a pipe; the loop acts on it. The one exception
// is a signal that would end the process at once (a crash, SIGQUIT, an
// unhandled SIGUSR1...): its handler gives the terminal back with bytes
// prepared in advance, then ends the process by the same signal.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace console::signals {

// Installs every disposition the interactive program needs: SIGINT counts
// as Ctrl-Break; SIGTERM and SIGHUP ask the program to end; SIGWINCH says
// the window changed; SIGPIPE and SIGXFSZ are ignored, so that a reader
// that goes away and a file over its size limit are errors, not our end.
// With a terminal to give back, every other signal whose default action
// ends the process gives it back first.
void install(bool terminal_to_give_back);

// The Ctrl-Breaks (SIGINT) since the last call.
int take_breaks();
// True once after the window changed size.
bool take_resize();
// The signal that asked the program to end, 0 if none.
int termination_signal();

// Readable whenever a handler ran; -1 if the pipe could not be made.
int wake_descriptor();
// Empties the wake pipe.
void drain_wake();
// Sleeps until a handler runs.
void wait_for_any();

// What a fatal signal writes to standard output (at most 256 bytes), and
// the input modes it puts back, before it ends the process.
void set_emergency_reset(std::string_view bytes);
void set_emergency_modes(const termios& modes);
void clear_emergency_modes();
// SIGTSTP (kill -TSTP; the keyboard's Ctrl-Z gives none in raw mode): the
// terminal is given back as a fatal signal gives it back (the bytes of
// set_emergency_reset, the modes of set_emergency_modes), the process
// stops, and once it is continued the terminal is taken again: the modes of
// set_program_modes, then the bytes set here. take_continued() is true once
// after that, for the loop to draw the screen again.
void set_resume_bytes(std::string_view bytes);
void set_program_modes(const termios& modes);
bool take_continued();

// While one lives, a stop waits: nothing of the stop's own comes between
// the bytes of what the program writes to the terminal.
class StopHeld {
 public:
  StopHeld();
  ~StopHeld();
  StopHeld(const StopHeld&) = delete;
  StopHeld& operator=(const StopHeld&) = delete;

 private:
  sigset_t previous_{};
};

// A line a fatal signal writes to standard error after the terminal is
// back, followed by the signal's name: for a stretch of work whose crash
// needs explaining (the terminal library reading its description). ""
// writes nothing.
void set_fatal_note(std::string_view text);

}  // namespace console::signals
