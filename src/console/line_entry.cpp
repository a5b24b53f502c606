#include "console/line_entry.hpp"

#include <algorithm>

namespace console {

namespace {

constexpr std::uint8_t kBlank = ' ';

bool is_word_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Control characters that are typed into the line like any other character.
bool is_typed_control(std::uint8_t code) {
  switch (code) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return true;
    default: return false;
  }
}

// What a key does in the line entry.
enum class Action {
  Type,
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Erase,
  Tab,
  ToggleInsert,
  ToggleLegend,
  IgnoreLineFeed,
  Ignore,
  Break,
  Refuse,
  Drop
};

Action action_of(const KeyEvent& key) {
  if (key.kind == KeyEvent::Kind::Break) return Action::Break;
  if (key.kind == KeyEvent::Kind::Char) {
    const std::uint8_t c = key.code;
    if (c >= 32 || is_typed_control(c)) return Action::Type;
    switch (c) {
      case 13: return Action::Enter;
      case 8: return Action::Backspace;
      case 27:
      case 21: return Action::Erase;
      case 29: return Action::Left;
      case 28: return Action::Right;
      case 11: return Action::Home;
      case 14: return Action::End;
      case 2: return Action::WordLeft;
      case 6: return Action::WordRight;
      case 5: return Action::DeleteToEnd;
      case 9: return Action::Tab;
      case 18: return Action::ToggleInsert;
      case 20: return Action::ToggleLegend;
      case 10: return Action::IgnoreLineFeed;
      case 3: return Action::Break;
      default: return Action::Refuse;  // Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_
    }
  }
  const std::uint8_t s = key.code;
  if ((s >= scan::kF1 && s <= scan::kF10) || s == scan::kF11 || s == scan::kF12) return Action::Ignore;
  switch (s) {
    case scan::kLeft: return Action::Left;
    case scan::kRight: return Action::Right;
    case scan::kHome: return Action::Home;
    case scan::kEnd: return Action::End;
    case scan::kCtrlLeft: return Action::WordLeft;
    case scan::kCtrlRight: return Action::WordRight;
    case scan::kCtrlEnd: return Action::DeleteToEnd;
    case scan::kDel: return Action::Delete;
    case scan::kIns: return Action::ToggleInsert;
    default: return is_known_scan_code(s) ? Action::Refuse : Action::Drop;
  }
}

// Keys that leave insert mode when they act.
bool returns_to_overwrite(Action action) {
  switch (action) {
    case Action::Enter:
    case Action::Erase:
    case Action::IgnoreLineFeed:
    case Action::Break:
    case Action::Left:
    case Action::Right:
    case Action::Home:
    case Action::End:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::DeleteToEnd: return true;
    default: return false;
  }
}

}  // namespace

// The line being edited and where it stands on the screen.
LineEditor::LineEditor(Console& console)
    : console_(console),
      screen_(console.screen()),
      start_line_(console.screen().cursor_line()),
      start_offset_(console.screen().cursor_column() - 1) {
  show_legend();
  show_from(0, 0);
  show_cursor();
}

bool LineEditor::handle(const KeyEvent& key) {
  const Action action = action_of(key);
  if (returns_to_overwrite(action)) insert_ = false;
  if (action == Action::Enter) return true;
  if (action == Action::Break) stop_on_break();
  act(static_cast<int>(action), key);
  show_cursor();
  return false;
}

std::string LineEditor::finish() {
  place_cursor_behind_line();
  hide_cursor();
  screen_.end_line();
  return line_;
}

KeyEvent LineEditor::next_key() {
  for (;;) {
    if (auto key = console_.platform().take_key()) return *key;
    if (!console_.wait_for_key_or_end()) {
      hide_cursor();
      console_.raise(62);
    }
  }
}

void LineEditor::act(int action_code, const KeyEvent& key) {
  const auto action = static_cast<Action>(action_code);
  {
    const std::size_t old_length = line_.size();
    std::size_t changed_from = line_.size();  // first index whose cell changes
    switch (action) {
      case Action::Type: changed_from = type(static_cast<char>(key.code)); break;
      case Action::Backspace:
        if (position_ > 0) {
          line_.erase(--position_, 1);
          changed_from = position_;
        } else if (!line_.empty()) {
          line_.erase(0, 1);
          changed_from = 0;
        }
        break;
      case Action::Delete:
        if (position_ < line_.size()) {
          line_.erase(position_, 1);
          changed_from = position_;
        }
        break;
      case Action::Left:
        if (position_ > 0) --position_;
        break;
      case Action::Right:
        if (position_ < line_.size()) {
          ++position_;
        } else {
          changed_from = type(' ');
        }
        break;
      case Action::Home: position_ = 0; break;
      case Action::End: position_ = line_.size(); break;
      case Action::WordLeft:
        while (position_ > 0 && !is_word_character(line_[position_ - 1])) --position_;
        while (position_ > 0 && is_word_character(line_[position_ - 1])) --position_;
        break;
      case Action::WordRight:
        while (position_ < line_.size() && is_word_character(line_[position_])) ++position_;
        while (position_ < line_.size() && !is_word_character(line_[position_])) ++position_;
        break;
      case Action::DeleteToEnd:
        line_.erase(position_);
        changed_from = position_;
        break;
      case Action::Erase:
        line_.clear();
        position_ = 0;
        changed_from = 0;
        break;
      case Action::Tab: {
        const std::size_t blanks = 8 - position_ % 8;
        const std::size_t from = position_;
        for (std::size_t i = 0; i < blanks; ++i) changed_from = std::min(changed_from, type(' '));
        changed_from = std::min(changed_from, from);
        break;
      }
      case Action::ToggleInsert: insert_ = !insert_; break;
      case Action::ToggleLegend:
        console_.function_key_legend = !console_.function_key_legend;
        show_legend();
        break;
      case Action::Refuse: console_.beep(); break;
      case Action::IgnoreLineFeed:
      case Action::Ignore:
      case Action::Drop:
      case Action::Enter:
      case Action::Break: break;
    }
    show_from(std::min(changed_from, line_.size()), old_length);
  }
}

// Types one character at the cursor; returns the first index it changed,
// or the line's length when it was refused.
std::size_t LineEditor::type(char c) {
  const bool lengthens = insert_ || position_ == line_.size();
  if (lengthens && line_.size() >= static_cast<std::size_t>(kMaxLineLength)) {
    console_.beep();
    return line_.size();
  }
  const std::size_t at = position_;
  if (insert_) {
    line_.insert(position_, 1, c);
  } else if (position_ < line_.size()) {
    line_[position_] = c;
  } else {
    line_ += c;
  }
  ++position_;
  return at;
}

// Screen line and column of a line index; the line may lie below line
// 24, which ensure_visible() then scrolls into view.
int LineEditor::line_of(std::size_t index) const {
  return start_line_ + static_cast<int>((start_offset_ + index) / kColumns);
}
int LineEditor::column_of(std::size_t index) const { return static_cast<int>((start_offset_ + index) % kColumns) + 1; }

int LineEditor::ensure_visible(int line) {
  while (line > kTextLines) {
    screen_.scroll_up();
    --start_line_;
    --line;
  }
  return line;
}

// Redraws the line from `from` to its end, blanking what a shorter line
// left behind, and keeps the written extents of its screen lines.
void LineEditor::show_from(std::size_t from, std::size_t old_length) {
  const std::size_t end = std::max(line_.size(), old_length);
  for (std::size_t i = from; i < end; ++i) {
    const int line = ensure_visible(line_of(i));
    screen_.set_cell(line, column_of(i), i < line_.size() ? static_cast<std::uint8_t>(line_[i]) : kBlank);
  }
  update_extents();
}

// A screen line of the entry counts as written up to its last character
// (the prompt included), so that the transcript shows what is there.
void LineEditor::update_extents() {
  const int cells = start_offset_ + static_cast<int>(line_.size());
  rows_used_ = std::max(rows_used_, cells == 0 ? 1 : (cells - 1) / kColumns + 1);
  for (int k = 0; k < rows_used_; ++k) {
    const int line = start_line_ + k;
    if (line >= 1 && line <= kTextLines) screen_.set_line_extent(line, std::clamp(cells - k * kColumns, 0, kColumns));
  }
}

void LineEditor::show_cursor() {
  const int line = ensure_visible(line_of(position_));
  screen_.move_cursor(line, column_of(position_));
  screen_.set_cursor_shape(insert_ ? CursorShape::Block : CursorShape::Underline);
}

void LineEditor::hide_cursor() { screen_.set_cursor_shape(CursorShape::Hidden); }

// Puts the cursor right behind the last character (column 81 when that
// filled a screen line), telling the transcript about every screen line
// of the entry but the last.
void LineEditor::place_cursor_behind_line() {
  if (line_.empty()) {
    screen_.move_cursor(start_line_, start_offset_ + 1);
    return;
  }
  const std::size_t last = line_.size() - 1;
  for (int line = start_line_; line < line_of(last); ++line) screen_.report_line(line);
  screen_.move_cursor(line_of(last), column_of(last) + 1);
}

void LineEditor::stop_on_break() {
  place_cursor_behind_line();
  hide_cursor();
  console_.platform().discard_typeahead();
  screen_.write_raw("*Break*");
  console_.abort_run();
}

void LineEditor::show_legend() {
  screen_.set_status_line(console_.function_key_legend ? function_key_legend_text() : std::string());
}

std::string function_key_legend_text() {
  // No function key has a text in this program: only the key numbers.
  std::string text;
  for (int key = 1; key <= 10; ++key) {
    std::string field = std::to_string(key);
    field.resize(8, ' ');
    text += field;
  }
  return text;
}

std::string read_line(Console& console, std::string_view prompt) {
  console.screen().write_raw(prompt);
  LineEditor editor(console);
  while (!editor.handle(editor.next_key())) {
  }
  return editor.finish();
}

}  // namespace console
