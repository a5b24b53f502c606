// SPDX-License-Identifier: MIT
#include "console/terminal_features.hpp"

#include <array>

namespace console {

namespace {

enum Feature : unsigned { kCursorStyle = 1, kCursorColour = 2, kBracketedPaste = 4, kCursorQuery = 8 };

// Families whose entries lack a feature their terminals take. A pattern
// ending in "*" names every type that starts with it.
struct Family {
  std::string_view pattern;
  unsigned features;
  std::string_view cursor_style_reset;  // the family's own shape, for DECSCUSR
  bool configured_style_answers_1 = false;
};
constexpr std::array<Family, 3> kFamilies = {{
    // rxvt-unicode 9.2x and 9.30: DECSCUSR, OSC 12 and bracketed paste,
    // none of them in its terminfo entry. 9.30 answers neither DECRQSS nor
    // the colour query, so its colour is left alone; its own cursor is a
    // steady block (0 would be a blinking one).
    {"rxvt-unicode*", kCursorStyle | kCursorColour | kBracketedPaste, "\x1b[2 q", false},
    // kitty: the same, and it answers both queries; its entry
    // (kitty-terminfo 0.26) has none of them. DECSCUSR 0 is its configured
    // cursor, which it reports as 1 (and a blinking block, 1, as 0).
    {"xterm-kitty", kCursorStyle | kCursorColour | kBracketedPaste, "\x1b[0 q", true},
    // GNU screen 4.09 passes bracketed paste on to the terminal it runs in,
    // and its marks back; its entries do not say so.
    {"screen*", kBracketedPaste, "", false},
}};

bool matches(std::string_view pattern, std::string_view term) {
  if (!pattern.empty() && pattern.back() == '*')
    return term.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
  return term == pattern;
}

const Family* family_of(std::string_view term) {
  for (const Family& family : kFamilies)
    if (matches(family.pattern, term)) return &family;
  return nullptr;
}

// The user's settings: which features are turned on and which off.
struct Settings {
  unsigned on = 0;
  unsigned off = 0;
};

Settings parse_settings(std::string_view text) {
  Settings settings;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view name = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const bool off = !name.empty() && name.front() == '-';
    if (off) name.remove_prefix(1);
    unsigned feature = 0;
    if (name == "cstyle") feature = kCursorStyle;
    if (name == "ccolour" || name == "ccolor") feature = kCursorColour;
    if (name == "bpaste") feature = kBracketedPaste;
    if (name == "cquery") feature = kCursorQuery;
    (off ? settings.off : settings.on) |= feature;
  }
  return settings;
}

FeatureSource source_of(unsigned feature, bool in_terminfo, unsigned family, const Settings& settings) {
  if ((settings.off & feature) != 0) return FeatureSource::None;
  if (in_terminfo) return FeatureSource::Terminfo;
  if (((family | settings.on) & feature) != 0) return FeatureSource::Builtin;
  return FeatureSource::None;
}

}  // namespace

namespace builtin {

std::string cursor_style(int shape) { return "\x1b[" + std::to_string(shape) + " q"; }

std::string cursor_colour(std::string_view colour) { return "\x1b]12;" + std::string(colour) + "\x07"; }

}  // namespace builtin

TerminalFeatures terminal_features(std::string_view term, const std::function<bool(std::string_view)>& has,
                                   std::string_view settings_text) {
  const Family* known = family_of(term);
  const unsigned family = known != nullptr ? known->features : 0;
  const Settings settings = parse_settings(settings_text);
  TerminalFeatures features;
  features.cursor_style = source_of(kCursorStyle, has("Ss"), family, settings);
  features.cursor_colour = source_of(kCursorColour, has("Cs") && has("Cr"), family, settings);
  features.bracketed_paste = source_of(kBracketedPaste, has("BE") && has("BD"), family, settings);
  if (features.cursor_style == FeatureSource::Builtin && known != nullptr) {
    features.cursor_style_reset = known->cursor_style_reset;
    features.configured_style_answers_1 = known->configured_style_answers_1;
  }
  features.asks_cursor =
      (features.cursor_style != FeatureSource::None || features.cursor_colour != FeatureSource::None) &&
      (settings.off & kCursorQuery) == 0;
  return features;
}

int style_from_answer(int reported, const TerminalFeatures& features) {
  if (features.configured_style_answers_1 && (reported == 0 || reported == 1)) return 1 - reported;
  return reported;
}

}  // namespace console
