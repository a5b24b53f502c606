// SPDX-License-Identifier: MIT
#pragma once
// What a terminal can do beyond what its terminfo entry says, as tmux's
// table of terminal features does it: a small built-in table of terminal
// families, keyed by TERM, for the features the program uses. A feature is
// taken from the terminfo entry where the entry has it, from the table
// where the entry lacks it but the family is known to take the standard
// sequence, and otherwise not used at all: no sequence goes to a terminal
// that is not known to take it (the Linux console reads "ESC ]" as its own
// palette commands).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace console {

enum class FeatureSource : std::uint8_t {
  None,      // not used
  Terminfo,  // the entry's own capabilities
  Builtin,   // the standard sequence below, for a family known to take it
};

struct TerminalFeatures {
  // The cursor's shape: Ss/Se, or DECSCUSR.
  FeatureSource cursor_style = FeatureSource::None;
  // The cursor's colour: Cs/Cr, or OSC 12 and OSC 112.
  FeatureSource cursor_colour = FeatureSource::None;
  // Bracketed paste: BE/BD, or DEC private mode 2004.
  FeatureSource bracketed_paste = FeatureSource::None;
  // With built-in cursor styles: the family's own reset of the cursor's
  // shape, which an entry's Se would be ("" for none).
  std::string cursor_style_reset;
  // The terminal is asked for the cursor's style and colour (DECRQSS,
  // "OSC 12 ; ?") before they are changed, so that exactly those go back.
  // A colour is set only where the terminal told it.
  bool asks_cursor = false;
  // kitty (0.26) answers DECRQSS with 1 for its configured cursor, the one
  // that DECSCUSR 0 sets, and with 0 for a blinking block, the one that 1
  // sets.
  bool configured_style_answers_1 = false;
};

// The DECSCUSR number that sets again the cursor style a terminal reported.
int style_from_answer(int reported, const TerminalFeatures& features);

// The standard sequences of the built-in features.
namespace builtin {
// DECSCUSR: 0 the terminal's own shape, 2 a steady block, 4 a steady underline.
std::string cursor_style(int shape);
std::string cursor_colour(std::string_view colour);  // OSC 12, "rgb:aa/aa/aa"
inline constexpr std::string_view kCursorColourQuery = "\x1b]12;?\x07";
// DECRQSS for DECSCUSR: the terminal answers "ESC P 1 $ r N SP q ST".
inline constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
// Primary device attributes: every terminal answers it, after the queries
// before it, so that its answer says no other answer is coming.
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
}  // namespace builtin

// The features of the terminal type `term`. `has` tells whether its
// terminfo entry has a string capability ("Ss", "Cs", "BE"...). `settings`
// is what the user set in VELLOMAR_TERM_FEATURES: names separated by
// commas, "cstyle", "ccolour" and "bpaste", each turned on, or off with a
// "-" before it, whatever the entry and the table say; and "-cquery", which
// keeps the cursor from being asked about ("cquery" alone changes nothing:
// the cursor is asked about wherever it is changed).
TerminalFeatures terminal_features(std::string_view term, const std::function<bool(std::string_view)>& has,
                                   std::string_view settings);

}  // namespace console
