#include "curses_view.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "base/cp437.hpp"
#include "base/posix_io.hpp"

namespace console {

namespace {

// The glyphs need a UTF-8 locale; a user whose locale is plain C still has
// a UTF-8 terminal in practice, so borrow C.UTF-8 for the character type.
void ensure_utf8_locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string terminfo_string(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr() answers (char*)-1 for a name that is not a string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  return value;
}

// A terminal without cursor addressing (TERM=dumb, an Emacs shell buffer)
// cannot show a screen: it gets plain lines, as an unknown type does.
bool can_address_cursor() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const bool addressable = !terminfo_string("cup").empty();
  del_curterm(cur_term);
  return addressable;
}

}  // namespace

std::unique_ptr<CursesView> CursesView::open() {
  ensure_utf8_locale();
  if (!can_address_cursor()) return nullptr;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  std::unique_ptr<CursesView> view(new CursesView());
  view->open_ = true;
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
  view->alternate_screen_ = !terminfo_string("smcup").empty();
  view->cursor_style_set_ = terminfo_string("Ss");
  // Back to the terminal's own cursor style: DECSCUSR 0 where Ss is the
  // DECSCUSR form, rather than the steady block of xterm's Se.
  if (view->cursor_style_set_.find("%d q") != std::string::npos) {
    const char* reset = tiparm(view->cursor_style_set_.c_str(), 0);
    view->cursor_style_reset_ = reset != nullptr ? reset : "";
  } else {
    view->cursor_style_reset_ = terminfo_string("Se");
  }
  // The cells are light grey on black; a terminal that draws its cursor in
  // its own foreground (black on a light theme) would hide it there.
  const std::string cursor_colour = terminfo_string("Cs");
  const std::string colour_reset = terminfo_string("Cr");
  if (!cursor_colour.empty() && !colour_reset.empty()) {
    const char* grey = tiparm(cursor_colour.c_str(), "rgb:aa/aa/aa");
    if (grey != nullptr) view->cursor_colour_set_ = grey;
    view->cursor_colour_reset_ = colour_reset;
  }
  // Keypad-transmit mode: the keys then send what the terminfo entry names.
  const std::string keypad_on = terminfo_string("smkx");
  view->keypad_off_ = terminfo_string("rmkx");
  view->emergency_reset_ = terminfo_string("sgr0") + terminfo_string("cnorm") + view->cursor_style_reset_ +
                           view->cursor_colour_reset_ + view->keypad_off_ + terminfo_string("rmcup");
  if (!keypad_on.empty()) putp(keypad_on.c_str());
  if (!view->cursor_colour_set_.empty()) putp(view->cursor_colour_set_.c_str());
  std::fflush(stdout);
  return view;
}

CursesView::~CursesView() {
  if (open_) endwin();
}

bool CursesView::can_show() const { return !open_ || (LINES >= kTextLines && COLS >= kColumns); }

void CursesView::render_notice() {
  erase();
  mvaddstr(0, 0, "vellomar needs a window of 80x24 or more.");
  if (LINES > 1) mvprintw(1, 0, "This one is %dx%d: please enlarge it.", COLS, LINES);
  if (LINES > 2) mvaddstr(2, 0, "Keys typed meanwhile wait until then.");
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
  // Without Ss, the terminfo way to tell the two shapes apart: the very
  // visible cursor (cvvis) for insert mode, the normal one for overwrite.
  curs_set(cursor_style_set_.empty() && shape == static_cast<int>(CursorShape::Block) ? 2 : 1);
  style_pending_ = true;
}

void CursesView::send_cursor_style() {
  if (!style_pending_) return;
  style_pending_ = false;
  if (cursor_style_set_.empty() || shown_shape_ <= 0) return;
  // DECSCUSR: 4 is a steady underline, 2 a steady block. putp() writes
  // through stdio, beside ncurses' own buffer, so it goes after a refresh
  // and is flushed at once.
  const char* styled = tiparm(cursor_style_set_.c_str(), shown_shape_ == 1 ? 4 : 2);
  if (styled != nullptr) putp(styled);
  std::fflush(stdout);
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
  curs_set(1);
  endwin();
  for (const std::string* reset : {&cursor_style_reset_, &cursor_colour_reset_, &keypad_off_})
    if (!reset->empty()) putp(reset->c_str());
  open_ = false;
  // Leaving the alternate screen took the program's screen away with it;
  // a terminal without one keeps the painted cells, which would scroll up
  // in the program's colours. Either way the last screen is written into
  // the shell's screen, in the terminal's own colours, so that it stays in
  // view with the prompt right below it.
  if (!alternate_screen_) {
    const std::string clear = terminfo_string("sgr0") + terminfo_string("clear");
    if (!clear.empty()) putp(clear.c_str());
  }
  int last_line = 0;
  for (int line = 1; line <= kLines; ++line)
    if (!last.trimmed_line(line).empty()) last_line = line;
  last_line = std::max(last_line, std::min(last.cursor_line(), kTextLines) - 1);
  std::fflush(stdout);
  std::string text;
  for (int line = 1; line <= last_line; ++line) {
    text += base::cp437::to_utf8(last.trimmed_line(line));
    text += '\n';
  }
  base::write_all(STDOUT_FILENO, text);
}

}  // namespace console
