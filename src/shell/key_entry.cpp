#include "shell/key_entry.hpp"

#include "console/line_entry.hpp"
#include "console/text.hpp"
#include "errors/raise.hpp"

namespace shell {

const std::string& wait_key_upper(console::Console& console, EntryResult& result) {
  errors::run_routine([&] {
    std::string key = console.wait_keystroke();
    // Only a one-character keystroke is a letter; an extended key's second
    // byte is a scan code.
    if (key.size() == 1) key = console::upper_case(key);
    result.text = key;
  });
  return result.text;
}

const std::string& read_line_upper(console::Console& console, EntryResult& result) {
  errors::run_routine([&] { result.text = console::upper_case(console::read_line(console, "")); });
  return result.text;
}

std::string print_char_from(const std::string& answer) {
  std::string stored = answer.empty() ? "CHAR" : console::upper_case(answer);
  if (stored != "CHAR") stored.resize(1);
  return stored;
}

std::string message_from(const std::string& typed) { return console::upper_case(typed) + console::kBlank; }

void prompt_print_char(console::Console& console, banner::BannerSettings& settings, EntryResult& entry) {
  errors::run_routine([&] {
    console.end_line();
    console.write_text(kPrintCharPrompt);
    settings.print_char = print_char_from(read_line_upper(console, entry));
  });
}

void prompt_message(console::Console& console, banner::BannerSettings& settings, EntryResult& entry) {
  errors::run_routine([&] {
    console.end_line();
    console.write_text(kMessagePrompt);
    settings.message = read_line_upper(console, entry) + console::kBlank;
  });
}

}  // namespace shell
