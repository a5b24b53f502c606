#include "shell/key_entry.hpp"

#include "console/line_entry.hpp"
#include "errors/raise.hpp"

namespace shell {

std::string upper_case(std::string text) {
  for (char& c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code > 96 && code < 123) c = static_cast<char>(code - 32);
  }
  return text;
}

const std::string& wait_key_upper(console::Console& console, EntryResult& result) {
  errors::run_routine([&] {
    std::string key = console.poll_key();
    while (key.empty()) {
      console.wait_for_key();  // sleeps in the kernel until a key may be there
      key = console.poll_key();
    }
    const auto code = static_cast<unsigned char>(key[0]);
    if (code > 96 && code < 123) key = std::string(1, static_cast<char>(code - 32));
    result.text = key;
  });
  return result.text;
}

const std::string& read_line_upper(console::Console& console, EntryResult& result) {
  errors::run_routine([&] { result.text = upper_case(console::read_line(console, "")); });
  return result.text;
}

void prompt_print_char(console::Console& console, BannerSettings& settings, EntryResult& entry) {
  console.end_line();
  console.write_text("What is the printable set of characters (CHAR default) : ");
  std::string answer = read_line_upper(console, entry);
  if (answer.empty()) answer = "CHAR";
  settings.print_char = answer;
  if (settings.print_char != "CHAR") settings.print_char.resize(1);
}

void prompt_message(console::Console& console, BannerSettings& settings, EntryResult& entry) {
  console.end_line();
  console.write_text("What is the message : ");
  settings.message = read_line_upper(console, entry) + " ";
}

}  // namespace shell
