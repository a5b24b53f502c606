#pragma once
// The plain transcript of a screen that nobody sees: every ended screen line
// once, in UTF-8, for output that is not a terminal.

#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace console {

class Transcript : public LineObserver {
 public:
  // Writes to the descriptor, which stays open.
  explicit Transcript(int fd) : fd_(fd) {}
  ~Transcript() override { flush(); }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  void line_ended(std::string_view cells) override;
  // Writes out the lines held so far.
  void flush();
  // For a terminal that gets plain lines: also what was written on the
  // cursor's line since it was last shown, so that typing is seen as it
  // is typed. Editing that changes what was shown is not redrawn; the
  // line is written whole when it ends.
  void echo(const Screen& screen);
  // The end of the run: the cursor's line, when it holds text that was never
  // ended, then everything held.
  void finish(const Screen& screen);

 private:
  int fd_;
  std::string held_;
  std::string echoed_;  // the cells of the unended line already written
};

}  // namespace console
