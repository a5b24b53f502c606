// SPDX-License-Identifier: MIT
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// Drives a fresh Screen in each test and reads the result back through the cursor and the cells,
// to pin down when text wraps, when it moves down whole and when the text area scrolls. Columns
// and lines count from 1, and column 81 means a full line that has not ended yet. Recorder copies
// each ended line into its own strings, so a test can compare them after the screen has moved on.
struct Recorder : LineObserver {
  std::vector<std::string> lines;
  void line_ended(std::string_view cells) override { lines.emplace_back(cells); }
};

TEST(Screen, EightyCharactersAndEndLineGiveOneLine) {
  Screen s;
  s.write_text(std::string(80, 'x'));
  EXPECT_EQ(s.cursor_column(), 81);
  s.end_line();
  s.write_text("next");
  EXPECT_EQ(s.cursor_line(), 2);
  EXPECT_EQ(s.trimmed_line(2), "next");
}

TEST(Screen, ItemThatDoesNotFitStartsOnNewLine) {
  Screen s;
  s.write_text(std::string(59, '.'));  // cursor now in column 60
  ASSERT_EQ(s.cursor_column(), 60);
  s.write_text(std::string(30, 'a'));
  EXPECT_EQ(s.cursor_line(), 2);
  EXPECT_EQ(s.trimmed_line(2), std::string(30, 'a'));
  EXPECT_EQ(s.trimmed_line(1), std::string(59, '.'));

  Screen t;
  t.write_text(std::string(59, '.'));
  t.write_text(std::string(21, 'b'));
  EXPECT_EQ(t.cursor_line(), 1);
  EXPECT_EQ(t.cursor_column(), 81);
  EXPECT_EQ(t.cell(1, 80), 'b');
}

// At column 81 even one more character would wrap, so empty text must not count as an item that
// does not fit.
TEST(Screen, EmptyTextNeverEndsALine) {
  Screen s;
  s.write_text(std::string(80, 'x'));
  s.write_text("");
  EXPECT_EQ(s.cursor_line(), 1);
  EXPECT_EQ(s.cursor_column(), 81);
}

TEST(Screen, LongTextFillsWholeLines) {
  Screen s;
  s.write_text(std::string(100, 'z'));
  EXPECT_EQ(s.trimmed_line(1), std::string(80, 'z'));
  EXPECT_EQ(s.trimmed_line(2), std::string(20, 'z'));
  EXPECT_EQ(s.cursor_line(), 2);
  EXPECT_EQ(s.cursor_column(), 21);
}

// An item longer than a whole line still starts at column 1: 100 characters give 80 and 20, not a
// piece behind the label.
TEST(Screen, LongItemBehindTextStartsOnItsOwnLine) {
  Screen s;
  s.write_text("label ");
  s.write_text(std::string(100, 'm'));
  EXPECT_EQ(s.trimmed_line(1), "label");
  EXPECT_EQ(s.trimmed_line(2), std::string(80, 'm'));
  EXPECT_EQ(s.trimmed_line(3), std::string(20, 'm'));
}

TEST(Screen, EndLineOnLine24ScrollsTextAreaOnly) {
  Screen s;
  s.set_status_line("legend");
  for (int i = 1; i <= 24; ++i) {
    s.write_text("line " + std::to_string(i));
    if (i < 24) s.end_line();
  }
  ASSERT_EQ(s.cursor_line(), 24);
  s.end_line();
  EXPECT_EQ(s.cursor_line(), 24);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.trimmed_line(1), "line 2");
  EXPECT_EQ(s.trimmed_line(23), "line 24");
  EXPECT_EQ(s.trimmed_line(24), "");
  EXPECT_EQ(s.trimmed_line(25), "legend");
}

TEST(Screen, WrapOnLine24Scrolls) {
  Screen s;
  s.move_cursor(24, 1);
  s.write_text(std::string(81, 'w'));
  EXPECT_EQ(s.trimmed_line(23), std::string(80, 'w'));
  EXPECT_EQ(s.trimmed_line(24), "w");
}

TEST(Screen, ClearBlanksAllLinesIncludingTheBottomOne) {
  Screen s;
  s.write_text("text");
  s.set_status_line("status");
  s.clear();
  EXPECT_EQ(s.trimmed_line(1), "");
  EXPECT_EQ(s.trimmed_line(25), "");
  EXPECT_EQ(s.cursor_line(), 1);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(Screen, ObserverSeesEveryEndedLineWithItsBlanks) {
  Screen s;
  Recorder r;
  s.set_observer(&r);
  s.write_text("ends in a blank ");
  s.end_line();
  s.end_line();
  // The last 5 characters are not reported, since nothing has ended their line.
  s.write_text(std::string(85, 'q'));  // wraps: the first 80 are ended by the wrap
  const std::vector<std::string> expected = {"ends in a blank ", "", std::string(80, 'q')};
  EXPECT_EQ(r.lines, expected);
}

}  // namespace
}  // namespace console
