// SPDX-License-Identifier: MIT
// The table of terminal families, against what terminfo entries say.

#include "console/terminal_features.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace console {
namespace {

using S = FeatureSource;

// Each feature is settled by itself: a "-name" setting turns it off, otherwise the terminfo entry
// comes before the built-in table, and a plain name in the settings turns on what neither gives.
// So rxvt-unicode-256color changes from Builtin to Terminfo once its entry is full.
TEST(TerminalFeatures, FromTheEntryTheTableOrNotAtAll) {
  const std::set<std::string> full_entry = {"Ss", "Se", "Cs", "Cr", "BE", "BD"};
  const std::set<std::string> empty_entry = {};
  // The table matches known names, not every longer one: xterm-kitty-extra gets nothing. In the
  // settings both spellings of colour count, and empty items, a lone "-" and unknown words are
  // passed over without losing the cstyle behind them.
  const struct {
    const char* term;
    // A reference, so the two sets above must outlive the cases.
    const std::set<std::string>& entry;
    const char* settings;
    S style, colour, paste;
  } cases[] = {
      {"xterm-256color", full_entry, "", S::Terminfo, S::Terminfo, S::Terminfo},
      {"rxvt-unicode", empty_entry, "", S::Builtin, S::Builtin, S::Builtin},
      {"rxvt-unicode-256color", empty_entry, "", S::Builtin, S::Builtin, S::Builtin},
      {"rxvt-unicode-256color", full_entry, "", S::Terminfo, S::Terminfo, S::Terminfo},
      {"xterm-kitty", empty_entry, "", S::Builtin, S::Builtin, S::Builtin},
      {"xterm-kitty-extra", empty_entry, "", S::None, S::None, S::None},
      {"rxvt", empty_entry, "", S::None, S::None, S::None},
      {"linux", empty_entry, "", S::None, S::None, S::None},
      {"screen-256color", empty_entry, "", S::None, S::None, S::Builtin},
      {"screen", empty_entry, "", S::None, S::None, S::Builtin},
      {"", empty_entry, "", S::None, S::None, S::None},
      {"vt220", empty_entry, "cstyle,ccolour,bpaste", S::Builtin, S::Builtin, S::Builtin},
      {"vt220", empty_entry, "ccolor", S::None, S::Builtin, S::None},
      {"xterm-256color", full_entry, "-cstyle,-bpaste", S::None, S::Terminfo, S::None},
      {"xterm-kitty", empty_entry, "-ccolour", S::Builtin, S::None, S::Builtin},
      {"vt220", empty_entry, ",,nonsense,-,cstyle", S::Builtin, S::None, S::None},
  };
  for (const auto& c : cases) {
    // The set is keyed by std::string and cannot look up a string_view directly, hence the copy.
    const auto has = [&c](std::string_view name) { return c.entry.count(std::string(name)) != 0; };
    const TerminalFeatures features = terminal_features(c.term, has, c.settings);
    EXPECT_EQ(features.cursor_style, c.style) << c.term << " " << c.settings;
    EXPECT_EQ(features.cursor_colour, c.colour) << c.term << " " << c.settings;
    EXPECT_EQ(features.bracketed_paste, c.paste) << c.term << " " << c.settings;
  }
}

// The cursor is asked for wherever the program changes it, and nowhere
// else; the user can say no.
TEST(TerminalFeatures, TheCursorIsAskedForWhereItIsChanged) {
  // Says yes to every capability name, standing for a complete entry; none stands for an entry
  // with no such capabilities, which leaves only the table and the settings.
  const auto full = [](std::string_view name) { return !name.empty(); };
  const auto none = [](std::string_view) { return false; };
  EXPECT_TRUE(terminal_features("xterm-256color", full, "").asks_cursor);
  EXPECT_TRUE(terminal_features("rxvt-unicode-256color", none, "").asks_cursor);
  EXPECT_TRUE(terminal_features("xterm-kitty", none, "").asks_cursor);
  // This terminal does get bracketed paste from the table, so paste alone is no reason to ask.
  EXPECT_FALSE(terminal_features("screen-256color", none, "").asks_cursor) << "nothing of its cursor is changed";
  EXPECT_FALSE(terminal_features("linux", none, "").asks_cursor);
  EXPECT_FALSE(terminal_features("xterm-256color", full, "-cquery").asks_cursor);
  // A style turned on by the user counts as a change to the cursor just as one from the entry or
  // the table does.
  EXPECT_TRUE(terminal_features("vt220", none, "cstyle").asks_cursor);
}

// The style a terminal told goes back by the number that sets it there:
// kitty tells its configured cursor (set by 0) as 1, and a blinking block
// (set by 1) as 0; the others tell the number that sets it.
TEST(TerminalFeatures, TheStyleToldGoesBackByTheNumberThatSetsIt) {
  const auto full = [](std::string_view name) { return !name.empty(); };
  const auto none = [](std::string_view) { return false; };
  // style_from_answer sees only the features, not the terminal's name, so what is special about
  // kitty has to be carried in them.
  const TerminalFeatures kitty = terminal_features("xterm-kitty", none, "");
  const TerminalFeatures xterm = terminal_features("xterm-256color", full, "");
  const TerminalFeatures urxvt = terminal_features("rxvt-unicode-256color", none, "");
  const struct {
    const TerminalFeatures& features;
    // told is the number in the terminal's answer, back the number to send to get that style
    // again.
    int told, back;
  } cases[] = {
      {kitty, 1, 0}, {kitty, 0, 1}, {kitty, 2, 2}, {kitty, 6, 6},
      {xterm, 0, 0}, {xterm, 1, 1}, {xterm, 6, 6}, {urxvt, 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(style_from_answer(c.told, c.features), c.back) << c.told;
}

// Cs sets the colour and Cr resets it, and BE and BD likewise switch paste on and off. With one
// half missing the program could not undo its change, so the feature counts as absent. vt220 has
// no place in the table that could fill the gap.
TEST(TerminalFeatures, AColourNeedsBothHalvesOfTheEntry) {
  const auto only_set = [](std::string_view name) { return name == "Cs" || name == "BE"; };
  const TerminalFeatures features = terminal_features("vt220", only_set, "");
  EXPECT_EQ(features.cursor_colour, S::None);
  EXPECT_EQ(features.bracketed_paste, S::None);
}

TEST(TerminalFeatures, TheStandardSequences) {
  // The blank before the q is part of the sequence.
  EXPECT_EQ(builtin::cursor_style(4), "\x1b[4 q");
  EXPECT_EQ(builtin::cursor_style(0), "\x1b[0 q");
  // The colour goes in unchanged, and the BEL at the end closes the sequence.
  EXPECT_EQ(builtin::cursor_colour("rgb:aa/aa/aa"), "\x1b]12;rgb:aa/aa/aa\x07");
}

}  // namespace
}  // namespace console
