// SPDX-License-Identifier: MIT
#include "console/line_entry.hpp"

#include <algorithm>

#include "base/raise.hpp"
#include "base/text.hpp"

namespace console {

namespace {

bool is_word_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Control characters that are typed into the line like any other character.
bool is_typed_control(std::uint8_t c) {
  switch (c) {
    case ctrl('A'):
    case ctrl('D'):
    case ctrl('O'):
    case ctrl('P'):
    case ctrl('Q'):
    case ctrl('S'):
    case ctrl('V'):
    case ctrl('W'):
    case ctrl('X'):
    case ctrl('Y'):
    case ctrl('Z'): return true;
    default: return false;
  }
}

EditAction control_action(std::uint8_t c) {
  switch (c) {
    case code::kEnter: return EditAction::Enter;
    case code::kBackspace: return EditAction::Backspace;
    case code::kEsc:
    case ctrl('U'): return EditAction::Erase;
    case ctrl(']'): return EditAction::Left;
    case ctrl('\\'): return EditAction::Right;
    case ctrl('K'): return EditAction::Home;
    case ctrl('N'): return EditAction::End;
    case ctrl('B'): return EditAction::WordLeft;
    case ctrl('F'): return EditAction::WordRight;
    case ctrl('E'): return EditAction::DeleteToEnd;
    case code::kTab: return EditAction::Tab;
    case ctrl('R'): return EditAction::ToggleInsert;
    case ctrl('T'): return EditAction::ToggleLegend;
    case code::kLineFeed: return EditAction::BackToOverwrite;
    case code::kBreak: return EditAction::Break;
    default: return EditAction::Refuse;  // Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_
  }
}

EditAction extended_action(std::uint8_t s) {
  if ((s >= scan::kF1 && s <= scan::kF10) || s == scan::kF11 || s == scan::kF12) return EditAction::Ignore;
  switch (s) {
    case scan::kLeft: return EditAction::Left;
    case scan::kRight: return EditAction::Right;
    case scan::kHome: return EditAction::Home;
    case scan::kEnd: return EditAction::End;
    case scan::kCtrlLeft: return EditAction::WordLeft;
    case scan::kCtrlRight: return EditAction::WordRight;
    case scan::kCtrlEnd: return EditAction::DeleteToEnd;
    case scan::kDel: return EditAction::Delete;
    case scan::kIns: return EditAction::ToggleInsert;
    default: return is_known_scan_code(s) || is_modified_cursor_key(s) ? EditAction::Refuse : EditAction::Drop;
  }
}

// Keys that leave insert mode when they act.
bool returns_to_overwrite(EditAction action) {
  switch (action) {
    case EditAction::Enter:
    case EditAction::Erase:
    case EditAction::BackToOverwrite:
    case EditAction::Break:
    case EditAction::Left:
    case EditAction::Right:
    case EditAction::Home:
    case EditAction::End:
    case EditAction::WordLeft:
    case EditAction::WordRight:
    case EditAction::DeleteToEnd: return true;
    default: return false;
  }
}

}  // namespace

EditAction action_of(const KeyEvent& key) {
  // Pasted text is typed; its control characters are typed where the entry
  // types them as characters, and dropped otherwise: a pasted newline ends
  // nothing.
  if (key.pasted)
    return key.literal || key.code >= ' ' || is_typed_control(key.code) ? EditAction::Type : EditAction::Drop;
  switch (key.kind) {
    case KeyEvent::Kind::Break: return EditAction::Break;
    case KeyEvent::Kind::Extended: return extended_action(key.code);
    case KeyEvent::Kind::Char: break;
  }
  if (key.literal || key.code >= ' ' || is_typed_control(key.code)) return EditAction::Type;
  return control_action(key.code);
}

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
  const EditAction action = action_of(key);
  // A paste that meets the limit beeps once, not once for every character.
  if (!key.pasted) paste_refused_ = false;
  pasting_ = key.pasted;
  if (returns_to_overwrite(action)) insert_ = false;
  if (action == EditAction::Enter) return true;
  if (action == EditAction::Break) stop_on_break();
  const std::size_t old_length = line_.size();
  typed_.clear();
  const std::size_t changed_from = act(action, key);
  show_from(std::min(changed_from, line_.size()), old_length);
  for (const std::size_t at : typed_) screen_.report_typed(line_of(at), column_of(at));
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
  if (auto key = console_.next_key_or_end(Console::Paste::Taken)) return *key;
  // The report that follows starts behind what was typed, and the
  // transcript keeps every screen line of the entry.
  place_cursor_behind_line();
  hide_cursor();
  base::raise_error(base::ErrorCode::InputPastEnd);
}

std::size_t LineEditor::act(EditAction action, const KeyEvent& key) {
  const std::size_t unchanged = line_.size();
  switch (action) {
    case EditAction::Type: return type(static_cast<char>(key.code));
    case EditAction::Backspace: return backspace();
    case EditAction::Delete: return delete_at_cursor();
    case EditAction::Left:
      if (position_ > 0) --position_;
      return unchanged;
    case EditAction::Right: return right();
    case EditAction::Home: position_ = 0; return unchanged;
    case EditAction::End: position_ = line_.size(); return unchanged;
    case EditAction::WordLeft: return word_left();
    case EditAction::WordRight: return word_right();
    case EditAction::DeleteToEnd: return delete_to_end();
    case EditAction::Erase: return erase();
    case EditAction::Tab: return tab();
    case EditAction::ToggleInsert: insert_ = !insert_; return unchanged;
    case EditAction::ToggleLegend: return toggle_legend();
    case EditAction::Refuse: console_.beep(); return unchanged;
    case EditAction::BackToOverwrite:
    case EditAction::Ignore:
    case EditAction::Drop:
    case EditAction::Enter:
    case EditAction::Break: return unchanged;
  }
  return unchanged;
}

std::size_t LineEditor::backspace() {
  if (position_ > 0) {
    line_.erase(--position_, 1);
    return position_;
  }
  // At the start of the line it takes the character under the cursor.
  if (!line_.empty()) line_.erase(0, 1);
  return 0;
}

std::size_t LineEditor::delete_at_cursor() {
  if (position_ >= line_.size()) return line_.size();
  line_.erase(position_, 1);
  return position_;
}

std::size_t LineEditor::right() {
  if (position_ == line_.size()) return type(base::kBlank);
  ++position_;
  return line_.size();
}

std::size_t LineEditor::word_left() {
  while (position_ > 0 && !is_word_character(line_[position_ - 1])) --position_;
  while (position_ > 0 && is_word_character(line_[position_ - 1])) --position_;
  return line_.size();
}

std::size_t LineEditor::word_right() {
  while (position_ < line_.size() && is_word_character(line_[position_])) ++position_;
  while (position_ < line_.size() && !is_word_character(line_[position_])) ++position_;
  return line_.size();
}

std::size_t LineEditor::delete_to_end() {
  line_.erase(position_);
  return position_;
}

std::size_t LineEditor::erase() {
  line_.clear();
  position_ = 0;
  return 0;
}

std::size_t LineEditor::tab() {
  const std::size_t from = position_;
  const std::size_t blanks = 8 - position_ % 8;
  for (std::size_t i = 0; i < blanks; ++i) type(base::kBlank);
  return from;
}

std::size_t LineEditor::toggle_legend() {
  console_.function_key_legend = !console_.function_key_legend;
  show_legend();
  return line_.size();
}

// Types one character at the cursor; returns the first index it changed,
// or the line's length when it was refused.
std::size_t LineEditor::type(char c) {
  const bool lengthens = insert_ || position_ == line_.size();
  if (lengthens && line_.size() >= static_cast<std::size_t>(kMaxLineLength)) {
    if (!pasting_ || !paste_refused_) console_.beep();
    paste_refused_ = pasting_;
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
  if (screen_.typing_heard()) typed_.push_back(at);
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

// Redraws the line from `from` to its end, and blanks what a shorter line
// left behind, so that each screen line of the entry counts as written up
// to its last character.
void LineEditor::show_from(std::size_t from, std::size_t old_length) {
  for (std::size_t i = from; i < line_.size(); ++i) {
    const int line = ensure_visible(line_of(i));
    screen_.set_cell(line, column_of(i), static_cast<std::uint8_t>(line_[i]));
  }
  for (std::size_t i = std::max(from, line_.size()); i < old_length;) {
    const int line = line_of(i);
    const int column = column_of(i);
    const std::size_t count = std::min<std::size_t>(old_length - i, kColumns - column + 1);
    if (line >= 1) screen_.erase(line, column, static_cast<int>(count));
    i += count;
  }
}

// The cursor stands on the cell of its position. Behind a line that just
// filled its last screen cell it stays in column 81 of that line, as the
// screen's cursor does: the text area scrolls only when a character goes
// on below it.
void LineEditor::show_cursor() {
  const bool behind_full_row = position_ > 0 && position_ == line_.size() && column_of(position_) == 1;
  if (behind_full_row) {
    screen_.move_cursor(line_of(position_ - 1), kColumns + 1);
  } else {
    const int line = ensure_visible(line_of(position_));
    screen_.move_cursor(line, column_of(position_));
  }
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
  for (int line = std::max(start_line_, 1); line < line_of(last); ++line) screen_.report_line(line);
  screen_.move_cursor(line_of(last), column_of(last) + 1);
}

void LineEditor::stop_on_break() {
  place_cursor_behind_line();
  hide_cursor();
  console_.discard_typeahead();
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
    field.resize(8, base::kBlank);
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
