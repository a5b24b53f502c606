// SPDX-License-Identifier: MIT
#pragma once
// The plain transcript of a screen that nobody sees: every ended screen line
// once, in UTF-8, for output that is not a terminal; or plain lines in a
// terminal's characters, for one that cannot show the screen.

#include <deque>
#include <string>
#include <string_view>

#include "base/locale_characters.hpp"
#include "console/screen.hpp"

namespace console {

class Transcript : public LineObserver {
 public:
  // Writes to the descriptor, which stays open. With `echo_typing`, for a
  // terminal that gets plain lines, every character typed into a line entry
  // is also written as it is typed. With `characters`, the terminal's, the
  // lines are in them (they must outlive the transcript).
  explicit Transcript(int fd, bool echo_typing = false, base::LocaleCharacters* characters = nullptr)
      : fd_(fd), echo_typing_(echo_typing), characters_(characters) {}
  ~Transcript() override { flush(); }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  void line_ended(std::string_view cells) override;
  bool hears_typing() const override { return echo_typing_; }
  void character_typed(std::string_view cells, int column) override;
  // Writes out the lines held so far.
  void flush();
  // For a terminal that gets plain lines: also what was written on the
  // cursor's line since it was last shown, such as a prompt. Editing that
  // changes what was shown is not redrawn (the terminal cannot move its
  // cursor): the characters typed after it are written as they are typed,
  // and the line is written again, whole and as it is, when it ends.
  void echo(const Screen& screen);
  // The end of the run: the cursor's line, when it holds text that was never
  // ended, then everything held.
  void finish(const Screen& screen);

 private:
  std::string shown(std::string_view cells) const;

  int fd_;
  bool echo_typing_;
  base::LocaleCharacters* characters_;
  std::string held_;
  std::string echoed_;  // what the terminal shows of the line being written
  // Lines the echo filled and ended itself, typed past column 80, which the
  // screen has not ended yet.
  std::deque<std::string> echoed_lines_;
};

}  // namespace console
