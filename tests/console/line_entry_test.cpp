// SPDX-License-Identifier: MIT
// The line editor: keystrokes in; the line, cursor, mode and screen out.

#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_platform.hpp"
#include "support/recording_trap.hpp"

namespace console {
namespace {

using testing_support::MemoryPlatform;
using testing_support::ProgramExit;

using Keys = std::vector<KeyEvent>;

// Types queued keystrokes into read_line and checks the returned line, the cursor, the insert or
// overwrite mode, the beeps and the screen. Small helpers build key lists that are joined with +.
// read_line returns after Enter, so an open entry is observed from the on_idle hook, which runs
// when the queued keys are used up, looks at the screen and then types Enter itself. The table
// tests give each case its own platform through edit, while the ScreenEntry tests use a shared
// fixture to check wrapping, scrolling, the transcript and entries that end without Enter.
Keys text(const std::string& s) {
  Keys keys;
  for (char c : s) keys.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
  return keys;
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Keeps the low five bits, as a terminal does for Ctrl with a letter: R is 0x52 and gives 0x12, ]
// is 0x5D and gives 0x1D.
Keys ctrl(char letter) { return {KeyEvent::character(static_cast<std::uint8_t>(letter & 0x1F))}; }
Keys ext(std::uint8_t scan) { return {KeyEvent::extended(scan)}; }
const Keys kLeft = ext(scan::kLeft), kRight = ext(scan::kRight), kHome = ext(scan::kHome), kEnd = ext(scan::kEnd);
const Keys kIns = ext(scan::kIns), kDel = ext(scan::kDel), kCtrlLeft = ext(scan::kCtrlLeft);
const Keys kCtrlRight = ext(scan::kCtrlRight), kCtrlEnd = ext(scan::kCtrlEnd);
const Keys kBackspace = {KeyEvent::character(8)}, kTab = {KeyEvent::character(9)};
const Keys kEsc = {KeyEvent::character(27)};

// What the entry shows while it waits after the keys, and what it returns.
struct Outcome {
  std::string line;       // returned after Enter
  std::string shown;      // screen line 1 while waiting, trailing blanks removed
  // Columns start at 1 and an open entry shows a cursor, so 0 here and Hidden below match no
  // expected result if the snapshot is never taken.
  int cursor_column = 0;  // screen column while waiting
  CursorShape shape = CursorShape::Hidden;
  int beeps = 0;
};

// Queues the keys, lets read_line use them up, and takes a snapshot at the first idle, when the
// line is complete but still open. Enter is typed after that, because it ends the entry and hides
// the cursor.
Outcome edit(const Keys& keys, const std::string& prompt = "") {
  MemoryPlatform platform;
  Console console(platform);
  console.write_text(prompt);
  for (const auto& k : keys) platform.type(k);
  Outcome out;
  bool seen = false;
  platform.on_idle = [&] {
    if (seen) return;
    seen = true;
    out.shown = console.screen().trimmed_line(1);
    out.cursor_column = console.screen().cursor_column();
    out.shape = console.screen().cursor_shape();
    platform.type(KeyEvent::character(13));
  };
  out.line = read_line(console, "");
  out.beeps = platform.beeps;
  EXPECT_EQ(console.screen().cursor_shape(), CursorShape::Hidden) << "the cursor hides when the entry ends";
  return out;
}

// The shape shows the mode: Underline while typing overwrites, Block while it inserts.
constexpr CursorShape U = CursorShape::Underline;
constexpr CursorShape B = CursorShape::Block;

TEST(LineEntry, KeyTable) {
  // Some results worth tracing: the last word of "one two3 four" starts at 9 of 13, so word left
  // lands there and a second one at 4, with digits counted as part of a word. Tab goes to the next
  // multiple of 8, so after "ab" it adds 6 blanks. Right at the end of the line types a blank,
  // which makes "ab" into "ab ". After a key that leaves insert mode the expected shape is U
  // again.
  const struct Case {
    const char* name;
    Keys keys;
    std::string line;
    int cursor;  // edit position 0..length
    CursorShape shape;
    int beeps;
  } cases[] = {
      {"nothing", {}, "", 0, U, 0},
      {"typing", text("abc"), "abc", 3, U, 0},
      {"commas quotes and blanks", text("  a,\"b\" "), "  a,\"b\" ", 8, U, 0},
      {"overwrite in the middle", text("abcdef") + kHome + kRight + text("X"), "aXcdef", 2, U, 0},
      {"insert", text("abc") + kHome + kIns + text("XY"), "XYabc", 2, B, 0},
      {"ctrl-r switches too", text("abc") + kHome + ctrl('R') + text("X"), "Xabc", 1, B, 0},
      {"ins twice is overwrite", text("abc") + kHome + kIns + kIns + text("X"), "Xbc", 1, U, 0},
      {"backspace", text("abc") + kBackspace, "ab", 2, U, 0},
      {"backspace in the middle", text("abc") + kLeft + kBackspace, "ac", 1, U, 0},
      {"backspace at the start deletes under the cursor", text("abc") + kHome + kBackspace, "bc", 0, U, 0},
      {"backspace on an empty line", kBackspace, "", 0, U, 0},
      {"del", text("abc") + kLeft + kDel, "ab", 2, U, 0},
      {"del at the end", text("abc") + kDel, "abc", 3, U, 0},
      {"left at the start", text("a") + kHome + kLeft, "a", 0, U, 0},
      {"right at the end types a blank", text("ab") + kRight, "ab ", 3, U, 0},
      {"ctrl-backslash is right", text("ab") + kHome + ctrl('\\'), "ab", 1, U, 0},
      {"ctrl-bracket is left", text("ab") + ctrl(']'), "ab", 1, U, 0},
      {"home and end", text("abc") + kHome + kEnd, "abc", 3, U, 0},
      {"ctrl-k and ctrl-n", text("abc") + ctrl('K') + text("X") + ctrl('N'), "Xbc", 3, U, 0},
      {"word left", text("one two3 four") + kCtrlLeft, "one two3 four", 9, U, 0},
      {"word left twice", text("one two3 four") + kCtrlLeft + ctrl('B'), "one two3 four", 4, U, 0},
      {"word left to the start", text("one two3 four") + kCtrlLeft + kCtrlLeft + kCtrlLeft + kCtrlLeft, "one two3 four",
       0, U, 0},
      {"words end at punctuation", text("a,b") + kCtrlLeft, "a,b", 2, U, 0},
      {"word right", text("one two3 four") + kHome + kCtrlRight, "one two3 four", 4, U, 0},
      {"word right to the end", text("one two3 four") + kHome + kCtrlRight + ctrl('F') + kCtrlRight, "one two3 four",
       13, U, 0},
      {"ctrl-end deletes to the end", text("abcdef") + kHome + kRight + kRight + kCtrlEnd, "ab", 2, U, 0},
      {"ctrl-e too", text("abcdef") + kLeft + kLeft + ctrl('E'), "abcd", 4, U, 0},
      {"esc erases", text("abc") + kEsc, "", 0, U, 0},
      {"ctrl-u erases", text("abc") + ctrl('U') + text("d"), "d", 1, U, 0},
      {"tab to the next multiple of 8", text("ab") + kTab, "ab      ", 8, U, 0},
      {"tab at a multiple of 8", text("abcdefgh") + kTab + text("x"), "abcdefgh        x", 17, U, 0},
      {"tab in insert mode pushes the rest", text("ab") + kHome + kIns + kTab, "        ab", 8, B, 0},
      // Which keys keep the mode, which go back to overwrite.
      {"backspace keeps insert", text("ab") + kIns + kBackspace, "a", 1, B, 0},
      {"del keeps insert", text("ab") + kHome + kIns + kDel, "b", 0, B, 0},
      {"tab keeps insert", text("ab") + kIns + kTab, "ab      ", 8, B, 0},
      {"ctrl-t keeps insert", text("ab") + kIns + ctrl('T'), "ab", 2, B, 0},
      {"left leaves insert", text("ab") + kIns + kLeft, "ab", 1, U, 0},
      {"right leaves insert", text("ab") + kHome + kIns + kRight, "ab", 1, U, 0},
      {"home leaves insert", text("ab") + kIns + kHome, "ab", 0, U, 0},
      {"end leaves insert", text("ab") + kIns + kEnd, "ab", 2, U, 0},
      {"ctrl-left leaves insert", text("ab") + kIns + kCtrlLeft, "ab", 0, U, 0},
      {"ctrl-right leaves insert", text("ab") + kHome + kIns + kCtrlRight, "ab", 2, U, 0},
      {"ctrl-end leaves insert", text("ab") + kIns + kCtrlEnd, "ab", 2, U, 0},
      {"esc leaves insert", text("ab") + kIns + kEsc, "", 0, U, 0},
      {"ctrl-j leaves insert and is ignored", text("ab") + kIns + ctrl('J'), "ab", 2, U, 0},
      // Ignored, refused and typed control keys.
      {"function keys are ignored", text("a") + ext(scan::kF1) + ext(scan::kF12), "a", 1, U, 0},
      {"f-keys keep insert", text("a") + kIns + ext(scan::kF1), "a", 1, B, 0},
      {"up and down beep", text("a") + ext(scan::kUp) + ext(scan::kDown), "a", 1, U, 2},
      {"pgup pgdn ctrl-home ctrl-pgdn beep",
       text("a") + ext(scan::kPgUp) + ext(scan::kPgDn) + ext(scan::kCtrlHome) + ext(scan::kCtrlPgDn), "a", 1, U, 4},
      {"ctrl-g ctrl-l ctrl-^ ctrl-_ beep", text("a") + ctrl('G') + ctrl('L') + ctrl('^') + ctrl('_'), "a", 1, U, 4},
      {"alt-a and shift-f1 beep", text("a") + ext(30) + ext(scan::kShiftF1) + ext(scan::kCtrlF1) + ext(scan::kAltF1),
       "a", 1, U, 4},
      {"typed control characters",
       ctrl('A') + ctrl('D') + ctrl('O') + ctrl('P') + ctrl('Q') + ctrl('S') + ctrl('V') + ctrl('W') + ctrl('X') +
           ctrl('Y') + ctrl('Z'),
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11, U, 0},
      {"high codes", text("\x81\xb0\xff"), "\x81\xb0\xff", 3, U, 0},
      {"modified cursor keys beep",
       text("a") + ext(scan::kCtrlUp) + ext(scan::kAltLeft) + ext(scan::kCtrlDel) + ext(scan::kAltPgDn), "a", 1, U, 4},
      // Pasted glyphs of control codes are text: a heart, a note, an arrow.
      {"pasted glyphs are typed",
       text("love ") + Keys{KeyEvent::glyph(3), KeyEvent::glyph(13), KeyEvent::glyph(27)} + text(" peace"),
       "love \x03\x0d\x1b peace", 14, U, 0},
  };
  for (const auto& c : cases) {
    const Outcome out = edit(c.keys);
    EXPECT_EQ(out.line, c.line) << c.name;
    EXPECT_EQ(out.cursor_column, c.cursor + 1) << c.name;
    EXPECT_EQ(out.shape, c.shape) << c.name;
    EXPECT_EQ(out.beeps, c.beeps) << c.name;
    std::string shown = c.line;
    // The screen text comes without trailing blanks, so they are cut from the expected line too.
    // For an empty or blank line find_last_not_of returns npos, and npos + 1 wraps to 0, which
    // erases the whole string.
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(out.shown, shown) << c.name << ": the screen shows the line as it is";
  }
}

TEST(LineEntry, LimitOf255Characters) {
  Outcome out = edit(text(std::string(255, 'a')));
  EXPECT_EQ(out.line.size(), 255u);
  EXPECT_EQ(out.beeps, 0);
  out = edit(text(std::string(258, 'b')));
  EXPECT_EQ(out.line, std::string(255, 'b'));
  EXPECT_EQ(out.beeps, 3) << "each refused character beeps and is lost";
  out = edit(text(std::string(255, 'c')) + kHome + kIns + text("X"));
  EXPECT_EQ(out.line, std::string(255, 'c')) << "insert at the limit is refused";
  EXPECT_EQ(out.beeps, 1);
  out = edit(text(std::string(255, 'd')) + kHome + text("X"));
  EXPECT_EQ(out.line, "X" + std::string(254, 'd')) << "overwriting does not lengthen";
  // 250 characters need 6 blanks to reach 256, the next multiple of 8. Five fit, the sixth is
  // refused, and that gives the one beep.
  out = edit(text(std::string(250, 'e')) + kTab);
  EXPECT_EQ(out.line, std::string(250, 'e') + "     ") << "the blanks of a tab stop at the limit";
  EXPECT_EQ(out.beeps, 1);
  out = edit(text(std::string(255, 'f')) + kRight);
  EXPECT_EQ(out.beeps, 1);
}

// The flag false marks the bytes as control bytes of a paste, not glyphs, so code 13 in the string
// is an Enter to be ignored, not a note to be typed.
Keys pasted(const std::string& s) {
  Keys keys;
  for (char c : s) keys.push_back(KeyEvent::pasted_character(static_cast<std::uint8_t>(c), false));
  return keys;
}

// Pasted text is typed: Enter, Esc, Backspace, Tab and Ctrl-C in it act as
// nothing, the control characters the entry types stay, and a paste that
// meets the limit beeps once.
TEST(LineEntry, PastedTextIsTyped) {
  Outcome out = edit(text("ab") + pasted("c\rd\x1b\be\tf\x03\x01"));
  EXPECT_EQ(out.line, "abcdef\x01");
  EXPECT_EQ(out.beeps, 0);
  out = edit(text("xy") + kLeft + kIns + pasted("12"));
  EXPECT_EQ(out.line, "x12y") << "insert mode holds for a paste";
  // Five of the ten b fit and the other five share one beep. No typed key stands between the two
  // pastes, so the c characters stay silent.
  out = edit(text(std::string(250, 'a')) + pasted(std::string(10, 'b')) + pasted("cc"));
  EXPECT_EQ(out.line, std::string(250, 'a') + std::string(5, 'b'));
  EXPECT_EQ(out.beeps, 1) << "one paste that meets the limit, one beep; the next paste meets it too, silently";
  out = edit(text(std::string(255, 'a')) + pasted("b") + text("c"));
  EXPECT_EQ(out.beeps, 2) << "a typed key after the paste beeps on its own";
}

// Keeps one platform and console for the whole test, so a second entry can follow the first on the
// same console, and gives the console a transcript to collect the finished lines. The platform
// comes first because the console is built from it.
struct ScreenEntry : ::testing::Test {
  MemoryPlatform platform;
  Console console{platform, &platform.transcript};
  std::string row(int n) const { return console.screen().trimmed_line(n); }
  // Types the keys after the prompt, checks the screen with `check`, then Enter.
  std::string run(const std::string& prompt, const Keys& keys, const std::function<void()>& check) {
    console.write_text(prompt);
    for (const auto& k : keys) platform.type(k);
    bool checked = false;
    platform.on_idle = [&] {
      if (!checked) check();
      checked = true;
      // Unlike in edit, Enter is typed at each idle and not just at the first; the check above
      // still runs once, before the first Enter.
      platform.type(KeyEvent::character(13));
    };
    return read_line(console, "");
  }
};

TEST_F(ScreenEntry, LongLineWrapsAtColumn80AndEnterEndsTheLineBelowIt) {
  const std::string typed(100, 'w');
  const std::string line = run("What is the message : ", text(typed), [&] {
    EXPECT_EQ(row(1), "What is the message : " + std::string(58, 'w'));
    EXPECT_EQ(row(2), std::string(42, 'w'));
    EXPECT_EQ(console.screen().cursor_line(), 2);
    EXPECT_EQ(console.screen().cursor_column(), 43);
  });
  EXPECT_EQ(line, typed);
  EXPECT_EQ(console.screen().cursor_line(), 3);
  EXPECT_EQ(console.screen().cursor_column(), 1);
}

TEST_F(ScreenEntry, EditsInTheMiddleRedrawAcrossLineBoundaries) {
  std::string typed;
  for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);
  Keys keys = text(typed) + kHome;
  for (int i = 0; i < 3; ++i) keys = keys + kRight;
  keys = keys + kIns + text("XY");  // insert: the rest moves right over the boundary
  std::string expected = typed.substr(0, 3) + "XY" + typed.substr(3);
  run("> ", keys, [&] {
    EXPECT_EQ(row(1), "> " + expected.substr(0, 78));
    EXPECT_EQ(row(2), expected.substr(78));
  });

  console.clear_screen();
  Keys deletes = text(typed) + kHome;
  for (int i = 0; i < 5; ++i) deletes = deletes + kDel;
  expected = typed.substr(5);
  run("> ", deletes, [&] {
    EXPECT_EQ(row(1), "> " + expected.substr(0, 78));
    EXPECT_EQ(row(2), expected.substr(78)) << "the cells the shorter line left are blanked";
    EXPECT_EQ(console.screen().cell(2, 23), ' ');
  });
}

TEST_F(ScreenEntry, EightyCharactersEndWithOneScreenLine) {
  run("", text(std::string(80, 'e')), [&] {});
  EXPECT_EQ(console.screen().cursor_line(), 2);
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(platform.transcript.lines, std::vector<std::string>{std::string(80, 'e')});
}

TEST_F(ScreenEntry, GrowingLineScrollsTheTextArea) {
  for (int i = 1; i < 24; ++i) {
    console.write_text("line " + std::to_string(i));
    console.end_line();
  }
  const std::string typed(150, 's');
  run("What is the message : ", text(typed), [&] {
    EXPECT_EQ(row(22), "What is the message : " + std::string(58, 's'));
    EXPECT_EQ(row(23), std::string(80, 's'));
    EXPECT_EQ(row(24), std::string(12, 's'));
    EXPECT_EQ(row(1), "line 3");
    EXPECT_EQ(console.screen().cursor_line(), 24);
  });
  EXPECT_EQ(console.screen().cursor_line(), 24) << "Enter scrolls once more";
  EXPECT_EQ(row(23), std::string(12, 's'));
}

TEST_F(ScreenEntry, TranscriptGetsEveryScreenLineOfTheEntry) {
  // Of the 90 characters the Backspace removes one: 77 fit behind the 3 columns of the prompt and
  // 12 follow. The transcript holds the line as it stood at Enter, without the deleted character.
  run("Q: ", text(std::string(90, 't')) + kBackspace, [&] {});
  const std::vector<std::string> expected = {"Q: " + std::string(77, 't'), std::string(12, 't')};
  EXPECT_EQ(platform.transcript.lines, expected);
}

TEST_F(ScreenEntry, CtrlTShowsTheLegendOnLine25AndItOutlastsTheEntry) {
  // The row comes without trailing blanks, and the legend text ends in six of them, so they are
  // put back for the comparison.
  run("", ctrl('T'), [&] { EXPECT_EQ(row(25) + "      ", function_key_legend_text()); });
  EXPECT_TRUE(console.function_key_legend);
  // The flag outlives the clearing of the screen, and because of it the next entry has to show the
  // legend without another Ctrl-T.
  console.clear_screen();
  run("", {}, [&] { EXPECT_NE(row(25), "") << "an entry with the legend on shows it"; });
  run("", ctrl('T'), [&] { EXPECT_EQ(row(25), ""); });
  EXPECT_FALSE(console.function_key_legend);
}

TEST_F(ScreenEntry, EveryEntryStartsEmptyInOverwriteMode) {
  run("", text("ab") + kIns, [] {});
  run("", {}, [&] { EXPECT_EQ(console.screen().cursor_shape(), CursorShape::Underline); });
}

TEST_F(ScreenEntry, BreakWritesBreakBehindTheLineAndEndsTheProgram) {
  console.write_text("What is the message : ");
  platform.type_text("hello");
  platform.type(KeyEvent::character(27));
  platform.type_text("abc");
  // Home puts the cursor on the a, so *Break* would overwrite abc if it were written at the
  // cursor; it has to go behind the end of the line. The Esc before has already erased hello.
  platform.type_extended(scan::kHome);
  platform.type(KeyEvent::character(3));
  platform.type_text("typed ahead");
  platform.on_idle = [&] { platform.type_text("k"); };
  EXPECT_THROW(read_line(console, ""), ProgramExit);
  EXPECT_EQ(row(1), "What is the message : abc*Break*");
  EXPECT_EQ(row(2), "Hit any key to return to system");
  EXPECT_EQ(platform.discarded, 11);
}

TEST_F(ScreenEntry, CtrlBreakIsABreakToo) {
  platform.interactive = false;
  platform.type_text("x");
  platform.type(KeyEvent::brk());
  EXPECT_THROW(read_line(console, ""), ProgramExit);
  EXPECT_EQ(row(1), "x*Break*");
  EXPECT_EQ(row(2), "") << "no farewell without a terminal";
}

// The column-81 rule: a line that just filled line 24 leaves the cursor
// behind it; the text area scrolls only when the next character comes.
TEST_F(ScreenEntry, FillingLine24ScrollsOnlyWithTheNextCharacter) {
  for (int i = 1; i < 23; ++i) {
    console.write_text("line " + std::to_string(i));
    console.end_line();
  }
  const std::string prompt = "What is the message : ";
  const std::string typed(58 + 80, 'm');  // the rest of line 23, then all of line 24
  run(prompt, text(typed), [&] {
    EXPECT_EQ(row(1), "line 1") << "nothing has scrolled yet";
    EXPECT_EQ(row(24), std::string(80, 'm'));
    EXPECT_EQ(console.screen().cursor_line(), 24);
    EXPECT_EQ(console.screen().cursor_column(), 81);
  });
  console.clear_screen();
  for (int i = 1; i < 23; ++i) {
    console.write_text("line " + std::to_string(i));
    console.end_line();
  }
  run(prompt, text(typed + "n"), [&] {
    EXPECT_EQ(row(1), "line 2") << "the 139th character scrolls";
    EXPECT_EQ(row(24), "n");
  });
}

// With redirected output, input that ends inside a wrapped entry keeps
// every screen line of it in the transcript, the report behind it.
TEST_F(ScreenEntry, Error62InAWrappedEntryKeepsEveryLineInTheTranscript) {
  testing_support::RecordingTrap trap;
  console.write_text("What is the message : ");
  platform.type_text(std::string(60, 'x'));
  // No on_idle types an Enter, so the input ends after 60 characters: 58 on the prompt's line and
  // xx on the next. The error ends no screen line, and the report is therefore expected right
  // behind xx.
  EXPECT_EQ(trap.error_of([&] { read_line(console, ""); }), 62);
  console.write_text("** report");
  console.end_line();
  const std::vector<std::string> expected = {"What is the message : " + std::string(58, 'x'), "xx** report"};
  EXPECT_EQ(platform.transcript.lines, expected);
}

TEST_F(ScreenEntry, InputThatEndsBeforeTheLineIsError62) {
  testing_support::RecordingTrap trap;
  platform.type_text("unfinished");
  EXPECT_EQ(trap.error_of([&] { read_line(console, ""); }), 62);
  // The cursor must be hidden on this way out too, where no Enter ended the entry.
  EXPECT_EQ(console.screen().cursor_shape(), CursorShape::Hidden);
}

}  // namespace
}  // namespace console
