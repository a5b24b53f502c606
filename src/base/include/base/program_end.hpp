// SPDX-License-Identifier: MIT
#pragma once
// The end of the program as the work that holds output open sees it.

#include <string>

namespace base {

// Output held open across the program's waits, such as a print job.
class HeldOutput {
 public:
  virtual ~HeldOutput() = default;
  // Writes out what is still held and closes, raising nothing.
  virtual void close_at_end() noexcept = 0;
  // The destination's own words for the last failure, "" if it gave none.
  virtual std::string failure_note() const { return {}; }
  // True when the output failed because its reader went away, as a
  // filter's reader does: a run from the command line then ends quietly.
  virtual bool reader_gone() const { return false; }
  // What the messages about the last job call it once its destination has
  // named it ("office-42", "ipp://printer.local/ipp/print job 42"); "" until
  // then.
  virtual std::string job_label() const { return {}; }
};

class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  // `output` is closed on every way the program ends, before the terminal
  // is given back. It must outlive the program's run.
  virtual void close_at_end(HeldOutput& output) = 0;
  // Ends the program now if a signal asked for that (SIGTERM, SIGHUP): for
  // work that waits on something other than the keyboard.
  virtual void end_if_asked() = 0;
};

}  // namespace base
