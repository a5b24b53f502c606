// SPDX-License-Identifier: MIT
#include "shell/menu.hpp"

#include <gtest/gtest.h>

#include "support/first_menu.hpp"
#include "support/in_memory_program.hpp"

namespace shell {
namespace {

using testing_support::InMemoryProgram;

// The whole 25-line screen holding the menu, trailing blanks removed.
std::string first_menu(const std::string& centered = "Yes", const std::string& width = " 80 ",
                       const std::string& character = "CHAR", const std::string& message = " ") {
  std::string text;
  for (const auto& line : testing_support::menu_lines(centered, width, character, message))
    text += testing_support::without_trailing_blanks(line) + "\n";
  // The menu takes 18 lines; 7 empty ones fill up the 25 of the screen.
  return text + std::string(25 - 18, '\n');
}

TEST(Menu, FirstMenuShowsTheStartValues) {
  InMemoryProgram program;
  // 6 ends the program, which is why the key sequences in these tests finish with it.
  program.platform.type_text("6");
  EXPECT_EQ(program.run(), 0);
  EXPECT_EQ(program.screen_text(), first_menu());
  // The comparison above ignores trailing blanks, so the blank after 80 and the one that is the
  // message are checked here on the untrimmed lines.
  EXPECT_EQ(program.console.screen().line_text(10).substr(0, 25), "     <2> Width      = 80 ");
  EXPECT_EQ(program.console.screen().line_text(12).substr(0, 24), "     <4> Message    =   ");
  EXPECT_EQ(program.console.screen().cursor_line(), 19);
  EXPECT_EQ(program.console.screen().cursor_column(), 1);
}

TEST(Menu, TogglesFlipAndFlipBack) {
  // 1 flips the centring and 2 the width, so pressing either twice brings back the start value:
  // "226" ends at 80.
  const struct {
    const char* keys;
    const char* centered;
    const char* width;
  } cases[] = {{"16", "No", " 80 "},
               {"116", "Yes", " 80 "},
               {"26", "Yes", " 132 "},
               {"226", "Yes", " 80 "},
               {"126", "No", " 132 "}};
  for (const auto& c : cases) {
    // A new program for each row, or the toggles of one row would be the start values of the next.
    InMemoryProgram program;
    program.platform.type_text(c.keys);
    program.run();
    EXPECT_EQ(program.screen_text(), first_menu(c.centered, c.width)) << c.keys;
  }
}

TEST(Menu, WidthLineIs26CharactersWith132) {
  InMemoryProgram program;
  program.platform.type_text("26");
  program.run();
  // The label up to "=" takes 21 columns and " 132 " takes 5. The 27th is an unwritten cell, which
  // also reads as a blank.
  EXPECT_EQ(program.console.screen().line_text(10).substr(0, 27), "     <2> Width      = 132  ");
  EXPECT_EQ(program.console.screen().line_extent(10), 26);
}

TEST(Menu, IgnoredKeysDoNotRedraw) {
  InMemoryProgram program;
  // The idle callback runs when the typed keys are used up, so each count marks a stage: keys to
  // ignore, then 9, then 6 to leave.
  int idles = 0;
  program.platform.on_idle = [&] {
    ++idles;
    if (idles == 1) {
      // A mark that a redraw would wipe out.
      program.console.screen().set_status_line("mark");
      program.platform.type_text("0aA \r");
      program.platform.type(console::KeyEvent::character(27));
      program.platform.type_extended(console::scan::kF1);
      program.platform.type_extended(console::scan::kUp);
      program.platform.type_extended(console::scan::kLeft);
    } else if (idles == 2) {
      // The second idle comes only after all the ignored keys were read, so a redraw by one of
      // them would have shown by now.
      EXPECT_EQ(program.line(25), "mark");
      program.platform.type_text("9");
    } else if (idles == 3) {
      EXPECT_EQ(program.line(25), "") << "9 redraws";
      program.platform.type_text("6");
    }
  };
  EXPECT_EQ(program.run(), 0);
  // The checks above sit inside the callback and would be skipped without notice if a stage were
  // not reached; the count shows that all three ran.
  EXPECT_EQ(idles, 3);
}

TEST(Menu, MenuNumberOfKeystrokes) {
  EXPECT_EQ(menu_number("1"), 1);
  EXPECT_EQ(menu_number("9"), 9);
  EXPECT_EQ(menu_number("0"), 0);
  EXPECT_EQ(menu_number("A"), 0);
  EXPECT_EQ(menu_number(std::string("\0\x3b", 2)), 0);
  // The literal is split because "\05" would be read as one octal escape. The second character is
  // a real "5", so only the zero before it keeps it from counting as a menu number.
  EXPECT_EQ(menu_number(std::string("\0"
                                    "5",
                                    2)),
            0)
      << "an extended key is never a digit";
}

TEST(Menu, MessageOf58StaysBehindItsLabelAnd59MovesDown) {
  {
    InMemoryProgram program;
    // 57 characters and the added blank make 58, which with the 22 columns of the label fill the
    // line to column 80 exactly.
    program.platform.type_text("4" + std::string(57, 'M') + "\r6");
    program.run();
    EXPECT_EQ(program.line(12), "     <4> Message    = " + std::string(57, 'M'));
    EXPECT_EQ(program.line(14), "     <5> Print Message");
  }
  {
    InMemoryProgram program;
    // One character more makes 81 columns, so the whole message moves to a line of its own and
    // what follows stands one line lower.
    program.platform.type_text("4" + std::string(58, 'M') + "\r6");
    program.run();
    EXPECT_EQ(program.line(12), "     <4> Message    =");
    EXPECT_EQ(program.line(13), std::string(58, 'M'));
    EXPECT_EQ(program.line(15), "     <5> Print Message");
    EXPECT_EQ(program.line(18), "      Press key corresponding to function...");
  }
}

TEST(Menu, LongestMessageFillsFourLinesAndTheMenuStillFits) {
  InMemoryProgram program;
  program.platform.type_text("4" + std::string(255, 'L') + "\r6");
  program.run();
  EXPECT_EQ(program.line(12), "     <4> Message    =");
  EXPECT_EQ(program.line(13), std::string(80, 'L'));
  EXPECT_EQ(program.line(16), std::string(15, 'L'));
  EXPECT_EQ(program.console.screen().line_extent(16), 16) << "the final blank";
  EXPECT_EQ(program.line(21), "      Press key corresponding to function...");
  EXPECT_EQ(program.console.screen().cursor_line(), 23);
}

}  // namespace
}  // namespace shell
