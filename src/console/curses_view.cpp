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

#include "console/cp437.hpp"
#include "console/posix_io.hpp"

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

}  // namespace

std::unique_ptr<CursesView> CursesView::open() {
  ensure_utf8_locale();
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
  view->cursor_style_reset_ = terminfo_string("Se");
  view->emergency_reset_ =
      terminfo_string("sgr0") + terminfo_string("cnorm") + view->cursor_style_reset_ + terminfo_string("rmcup");
  return view;
}

CursesView::~CursesView() {
  if (open_) endwin();
}

void CursesView::render_notice() {
  erase();
  mvaddstr(0, 0, "vellomar needs a window of 80x25 or more.");
  if (LINES > 1) mvprintw(1, 0, "This one is %dx%d: please enlarge it.", COLS, LINES);
  curs_set(0);
  shown_shape_ = 0;
  refresh();
  shadow_valid_ = false;
}

void CursesView::render(const Screen& screen) {
  if (!open_) return;
  if (LINES < kLines || COLS < kColumns) {
    render_notice();
    return;
  }
  for (int line = 1; line <= kLines; ++line) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t byte = screen.cell(line, column);
      auto& shown = shadow_[line - 1][column - 1];
      if (shadow_valid_ && shown == byte) continue;
      shown = byte;
      const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::to_unicode(byte)), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, A_NORMAL, has_colors() ? 1 : 0, nullptr);
      mvadd_wch(line - 1, column - 1, &cell);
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
  curs_set(1);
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
  if (!cursor_style_reset_.empty()) putp(cursor_style_reset_.c_str());
  open_ = false;
  if (!alternate_screen_) return;
  // Leaving the alternate screen took the program's screen away with it:
  // write the last screen into the shell's screen, so that it stays in view
  // with the prompt right below it.
  int last_line = 0;
  for (int line = 1; line <= kLines; ++line)
    if (!last.trimmed_line(line).empty()) last_line = line;
  last_line = std::max(last_line, std::min(last.cursor_line(), kTextLines) - 1);
  std::fflush(stdout);
  std::string text;
  for (int line = 1; line <= last_line; ++line) {
    text += cp437::to_utf8(last.trimmed_line(line));
    text += '\n';
  }
  write_all(STDOUT_FILENO, text);
}

}  // namespace console
