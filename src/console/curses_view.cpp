// SPDX-License-Identifier: MIT
#include "curses_view.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "base/cp437.hpp"
#include "base/posix_io.hpp"
#include "console/terminal_features.hpp"

namespace console {

namespace {

// The glyphs are shown in the user's characters, as the terminal speaks
// them; a user whose locale is plain C (ASCII) still has a UTF-8 terminal
// in practice, so borrow C.UTF-8 for the character type there, as
// LocaleCharacters writes UTF-8 there: the live screen and the last one
// are in the same characters. A locale that is not installed counts as C.
// The program has one thread, and this runs before the screen starts.
void ensure_glyph_locale(base::LocaleCharacters& characters) {
  (void)std::setlocale(LC_ALL, "");  // NOLINT(concurrency-mt-unsafe)
  const bool ascii = characters.kind() == base::LocaleCharacters::Kind::Ascii;
  (void)std::setlocale(LC_CTYPE, ascii ? "C.UTF-8" : "");  // NOLINT(concurrency-mt-unsafe)
}

std::string terminfo_string(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr() answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  return value;
}

// The grey of the text, for a cursor that a light theme would draw black on
// the black cells.
constexpr const char* kCursorGrey = "rgb:aa/aa/aa";

// True when the format asks for a parameter beyond the first.
bool takes_more_than_one(const std::string& format) {
  for (std::size_t at = format.find("%p"); at != std::string::npos; at = format.find("%p", at + 2))
    if (at + 2 < format.size() && format[at + 2] != '1') return true;
  return false;
}

// One parameter into a terminfo format. The library reads its parameters
// as the format says: a format that wants more of them, or a string where
// we give a number, as only a damaged entry's can (its names shifted onto
// other capabilities), would make it read wild memory. Such a format counts
// as absent.
std::string expand(const std::string& format, int value) {
  if (takes_more_than_one(format) || format.find("%s") != std::string::npos || format.find("%l") != std::string::npos)
    return {};
  const char* expanded = tiparm(format.c_str(), value);
  return expanded != nullptr ? expanded : "";
}

std::string expand(const std::string& format, const char* value) {
  if (takes_more_than_one(format) || format.find("%p1%s") == std::string::npos) return {};
  const char* expanded = tiparm(format.c_str(), value);
  return expanded != nullptr ? expanded : "";
}

// What a feature sends: the entry's own bytes, the standard sequence of
// the table, or nothing.
std::string from_source(FeatureSource source, std::string entry, std::string builtin) {
  switch (source) {
    case FeatureSource::Terminfo: return entry;
    case FeatureSource::Builtin: return builtin;
    case FeatureSource::None: break;
  }
  return {};
}

}  // namespace

std::unique_ptr<CursesView> CursesView::open(const ViewServices& services) {
  std::unique_ptr<CursesView> view(new CursesView(services));
  ensure_glyph_locale(view->characters_);
  if (!view->take_terminal_features()) return nullptr;
  // The cursor is asked about before the terminal library takes the
  // terminal: kitty keeps a cursor of its own for the alternate screen,
  // which the library enters at once, and that one is not the user's.
  view->send(view->queries_);
  if (!start_curses()) return nullptr;
  view->open_ = true;
  view->alternate_screen_ = !terminfo_string("smcup").empty();
  view->prepare_emergency_reset();
  // Keypad-transmit mode: the keys then send what the terminfo entry names.
  view->send(view->keypad_on_ + view->paste_on_);
  return view;
}

// What goes back to the terminal besides what ncurses gives back itself:
// the cursor as the terminal had it, bracketed paste and the keypad off.
std::string CursesView::give_back_bytes() const {
  return (style_changed_ ? cursor_style_reset_ : "") + cursor_colour_reset_ + paste_off_ + keypad_off_;
}

// What a crash or a stop writes to give the terminal back (ViewServices):
// made again whenever what goes back changes.
void CursesView::prepare_emergency_reset() {
  services_.set_emergency_reset(terminfo_string("sgr0") + terminfo_string("cnorm") + give_back_bytes() +
                                terminfo_string("rmcup"));
}

// Asked again, as at the start, before the alternate screen is entered.
std::string CursesView::take_again_bytes() const {
  return queries_ + terminfo_string("smcup") + keypad_on_ + paste_on_;
}

// ncurses on standard output, in raw mode, with the text's grey on black.
bool CursesView::start_curses() {
  // The window's real size wins over LINES and COLUMNS that an old export
  // left in the environment, wherever the terminal can tell it.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  nonl();
  noecho();
  raw();
  curs_set(0);
  leaveok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLACK);
    bkgdset(static_cast<chtype>(COLOR_PAIR(1)) | ' ');
  }
  return true;
}

// The cursor styles, the cursor colour and bracketed paste, from the
// terminfo entry or the table of terminal families. False for a terminal
// without cursor addressing (TERM=dumb, an Emacs shell buffer), which
// cannot show a screen: it gets plain lines, as an unknown type does.
bool CursesView::take_terminal_features() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const bool addressable = !terminfo_string("cup").empty();
  if (addressable) take_features_of_entry();
  del_curterm(cur_term);
  return addressable;
}

void CursesView::take_features_of_entry() {
  const char* term = std::getenv("TERM");
  const char* settings = std::getenv("VELLOMAR_TERM_FEATURES");
  features_ = terminal_features(
      term != nullptr ? term : "",
      [](std::string_view name) { return !terminfo_string(std::string(name).c_str()).empty(); },
      settings != nullptr ? settings : "");
  // DECSCUSR: 4 is a steady underline, 2 a steady block. The shape goes
  // back as the terminal told it, or else by the entry's own reset (Se), or
  // the family's: a guess such as 0 would be a blinking block on xterm.
  cursor_style_format_ = terminfo_string("Ss");
  underline_cursor_ = cursor_style(4);
  block_cursor_ = cursor_style(2);
  entry_style_reset_ = from_source(features_.cursor_style, terminfo_string("Se"), features_.cursor_style_reset);
  cursor_style_reset_ = entry_style_reset_;
  // The cells are light grey on black; a terminal that draws its cursor in
  // its own foreground (black on a light theme) would hide it there. The
  // grey is set only where the terminal told the colour it replaces, for
  // that exact colour to go back at the end: a reset (Cr, OSC 112) gives a
  // terminal's configured colour, not one the user set since.
  cursor_colour_format_ = terminfo_string("Cs");
  const FeatureSource paste = features_.bracketed_paste;
  paste_on_ = from_source(paste, terminfo_string("BE"), std::string(builtin::kPasteOn));
  paste_off_ = from_source(paste, terminfo_string("BD"), std::string(builtin::kPasteOff));
  keypad_on_ = terminfo_string("smkx");
  keypad_off_ = terminfo_string("rmkx");
  // The answers come in the order asked, the device attributes' last: every
  // terminal answers that one, so nothing waits for the others where they
  // are not known. Only a terminal that is also the input can be asked: the
  // answers of another would wait in its input and reach the shell as typed
  // text.
  if (features_.asks_cursor && isatty(STDIN_FILENO) == 1) {
    if (features_.cursor_style != FeatureSource::None) queries_ += builtin::kCursorStyleQuery;
    if (features_.cursor_colour != FeatureSource::None) queries_ += builtin::kCursorColourQuery;
    queries_ += builtin::kDeviceAttributesQuery;
  }
}

std::string CursesView::cursor_style(int shape) const {
  return from_source(features_.cursor_style, expand(cursor_style_format_, shape), builtin::cursor_style(shape));
}

std::string CursesView::cursor_colour(const std::string& colour) const {
  return from_source(features_.cursor_colour, expand(cursor_colour_format_, colour.c_str()),
                     builtin::cursor_colour(colour));
}

void CursesView::take_answer(const TerminalAnswer& answer) {
  if (!open_) return;
  if (answer.kind == TerminalAnswer::Kind::CursorStyle && features_.cursor_style != FeatureSource::None) {
    // One or two digits, as the answer was read; "" where the terminal did
    // not know its style.
    cursor_style_reset_ =
        answer.value.empty() ? entry_style_reset_ : cursor_style(style_from_answer(std::stoi(answer.value), features_));
  } else if (answer.kind == TerminalAnswer::Kind::CursorColour && features_.cursor_colour != FeatureSource::None) {
    const std::string back = cursor_colour(answer.value);
    if (back.empty()) return;
    cursor_colour_reset_ = back;
    send(cursor_colour(kCursorGrey));
  } else {
    return;
  }
  prepare_emergency_reset();
}

void CursesView::taken_again() {
  if (!open_) return;
  // The stop gave the cursor back as the terminal had it; what it is now is
  // asked anew, for the user may have changed it meanwhile.
  cursor_style_reset_ = entry_style_reset_;
  cursor_colour_reset_.clear();
  style_changed_ = false;
  prepare_emergency_reset();
  // ncurses skips a cursor visibility it believes set: the stop showed the
  // cursor, so that is what it is told, and the next screen sets its own.
  curs_set(1);
  shown_shape_ = -1;
}

// Bytes of our own, straight to the terminal: putp() would leave them in
// ncurses' buffer until its next refresh. Each comes after a refresh (or
// before the first), so that ncurses has nothing of its own waiting.
void CursesView::send(const std::string& bytes) const { base::write_all(STDOUT_FILENO, bytes); }

CursesView::~CursesView() {
  if (open_) endwin();
}

bool CursesView::can_show() const { return !open_ || (LINES >= kTextLines && COLS >= kColumns); }

void CursesView::render_notice() {
  erase();
  mvaddstr(0, 0, "vellomar needs a window of 80x24 or more.");
  if (LINES > 1) mvprintw(1, 0, "This one is %dx%d: please enlarge it.", COLS, LINES);
  if (LINES > 2) mvaddstr(2, 0, "Keys typed meanwhile wait until then;");
  if (LINES > 3) mvaddstr(3, 0, "Ctrl-C ends the program.");
  curs_set(0);
  shown_shape_ = 0;
  refresh();
  shadow_valid_ = false;
}

// The screen line that a terminal row shows: lines 1-25 on a window of 25
// lines or more; on one of 24 lines, line 25 stands over line 24 while it
// holds something.
int CursesView::line_on_row(const Screen& screen, int row) const {
  if (row == kTextLines && LINES < kLines && !screen.trimmed_line(kLines).empty()) return kLines;
  return row;
}

void CursesView::render(const Screen& screen) {
  if (!open_) return;
  if (!can_show()) {
    render_notice();
    return;
  }
  const int rows = std::min(LINES, kLines);
  for (int row = 1; row <= rows; ++row) {
    const int line = line_on_row(screen, row);
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t byte = screen.cell(line, column);
      auto& shown = shadow_[row - 1][column - 1];
      if (shadow_valid_ && shown == byte) continue;
      shown = byte;
      const wchar_t glyph[2] = {static_cast<wchar_t>(base::cp437::to_unicode(byte)), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, A_NORMAL, has_colors() ? 1 : 0, nullptr);
      mvadd_wch(row - 1, column - 1, &cell);
    }
  }
  shadow_valid_ = true;
  apply_cursor(screen);
  refresh();
  send_cursor_style();
}

void CursesView::apply_cursor(const Screen& screen) {
  const int shape = static_cast<int>(screen.cursor_shape());
  if (shape != 0) {
    const int column = std::min(screen.cursor_column(), kColumns);
    move(screen.cursor_line() - 1, column - 1);
  }
  if (shape == shown_shape_) return;
  shown_shape_ = shape;
  if (shape == 0) {
    curs_set(0);
    return;
  }
  // Without cursor styles, the terminfo way to tell the two shapes apart:
  // the very visible cursor (cvvis) for insert mode, the normal one for
  // overwrite.
  curs_set(block_cursor_.empty() && shape == static_cast<int>(CursorShape::Block) ? 2 : 1);
  style_pending_ = true;
}

void CursesView::send_cursor_style() {
  if (!style_pending_) return;
  style_pending_ = false;
  if (shown_shape_ <= 0) return;
  const std::string& style =
      shown_shape_ == static_cast<int>(CursorShape::Underline) ? underline_cursor_ : block_cursor_;
  if (style.empty()) return;
  send(style);
  if (!style_changed_) {
    style_changed_ = true;
    prepare_emergency_reset();
  }
}

void CursesView::resize() {
  if (!open_) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  shadow_valid_ = false;
}

void CursesView::beep() const {
  if (open_) ::beep();
}

void CursesView::close(const Screen& last) {
  if (!open_) return;
  render(last);
  // The whole screen in the terminal's own colours before the alternate
  // screen is left: a terminal that ignores the alternate screen (GNU
  // screen's default) keeps no band of the program's black cells.
  send(terminfo_string("sgr0") + terminfo_string("clear"));
  curs_set(1);
  endwin();
  send(give_back_bytes());
  open_ = false;
  // Without an alternate screen the cursor stands at the bottom now; the
  // last screen goes in from the top.
  if (!alternate_screen_) send(terminfo_string("clear"));
  write_last_screen(last);
}

// The last screen, in the terminal's own colours, down to its last line
// with text or the cursor's line.
void CursesView::write_last_screen(const Screen& last) {
  int last_line = 0;
  for (int line = 1; line <= kLines; ++line)
    if (!last.trimmed_line(line).empty()) last_line = line;
  last_line = std::max(last_line, std::min(last.cursor_line(), kTextLines) - 1);
  std::string text;
  for (int line = 1; line <= last_line; ++line) {
    text += base::cp437_cells_in_locale(last.trimmed_line(line), characters_);
    text += '\n';
  }
  send(text);
}

}  // namespace console
