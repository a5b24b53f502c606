// SPDX-License-Identifier: MIT
// The README shows what the program draws and prints; those blocks are the
// program's own output, byte for byte but the CR of each line end, and this
// test fails when they go stale.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The line ends are the program's CR LF; the blanks before them are
    // its own too, and the README keeps them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct ShownOutput {
  std::vector<std::string> args;  // of "vellomar ARGS", without the "</dev/null"
  std::vector<std::string> lines;
};

// Every "<!-- made by: vellomar ... -->" and the text block below it.
std::vector<ShownOutput> shown_outputs(const std::string& readme) {
  std::vector<ShownOutput> shown;
  const std::string marker = "<!-- made by: vellomar";
  for (auto at = readme.find(marker); at != std::string::npos; at = readme.find(marker, at + 1)) {
    ShownOutput output;
    const auto command_end = readme.find("-->", at);
    std::istringstream words(readme.substr(at + marker.size(), command_end - at - marker.size()));
    for (std::string word; words >> word;)
      if (word != "</dev/null") output.args.push_back(word);
    const auto block = readme.find("```text\n", command_end) + 8;
    output.lines = lines_of(readme.substr(block, readme.find("```", block) - block));
    shown.push_back(output);
  }
  return shown;
}

TEST(Readme, ShowsWhatTheProgramMakes) {
  std::ifstream in(std::string(VELLOMAR_SOURCE_DIR) + "/README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  const std::vector<ShownOutput> shown = shown_outputs(readme.str());
  ASSERT_EQ(shown.size(), 2u) << "the menu and the first band";
  for (const auto& output : shown) {
    testing_support::TempDir dir;
    const ProcessResult run = run_program(dir.path(), output.args);
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> made = lines_of(run.out);
    ASSERT_GE(made.size(), output.lines.size());
    made.resize(output.lines.size());
    EXPECT_EQ(made, output.lines) << "vellomar " << (output.args.empty() ? "" : output.args[0]);
  }
}

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(VELLOMAR_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every match of the pattern's first group in the text.
std::set<std::string> all_of(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex expression(pattern);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), expression); match != std::sregex_iterator();
       ++match)
    found.insert((*match)[1]);
  return found;
}

// The lines from the one that starts with `first` up to the next empty one.
std::string block_from(const std::string& text, const std::string& first) {
  const auto at = text.find(first);
  if (at == std::string::npos) return {};
  return text.substr(at, text.find("\n\n", at) - at);
}

// The tags of a manual page's section: the line after each .TP.
std::string page_tags(const std::string& page, const std::string& section) {
  const auto at = page.find(".SH " + section + "\n");
  if (at == std::string::npos) return {};
  std::istringstream lines(page.substr(at, page.find("\n.SH ", at + 1) - at));
  std::string tags;
  bool tag = false;
  for (std::string line; std::getline(lines, line); tag = line == ".TP")
    if (tag) tags += line + "\n";
  return tags;
}

// The options --help names, each in the README's table, as a tag of the
// manual page's OPTIONS and in each shell's completion; and none of those
// names one the help does not.
TEST(Documents, NameEveryOptionAndNoOther) {
  const testing_support::TempDir dir;
  const ProcessResult help = run_program(dir.path(), {"--help"});
  ASSERT_EQ(help.status, 0);
  // The option lines: "  -w, --width=80|132    paper ..." and "      --sign   ...".
  const std::set<std::string> options = all_of(help.out, "\n {2,6}(?:-[a-zA-Z], )?--([a-z][a-z-]*)");
  ASSERT_GE(options.size(), 13u) << help.out;
  const std::string readme = source_file("README.md");
  const std::string page = source_file("doc/vellomar.1");
  const std::vector<std::pair<std::string, std::set<std::string>>> documents = {
      {"README.md", all_of(block_from(readme, "| option | meaning |"), "\n\\| (?:`-[a-zA-Z]`, )?`--([a-z][a-z-]*)")},
      {"doc/vellomar.1", all_of(page_tags(page, "OPTIONS"), R"(\\-\\-([a-z][a-z\\-]*[a-z]))")},
      {"completion/vellomar.bash", all_of(source_file("completion/vellomar.bash"), "[ (\"]--([a-z][a-z-]*)")},
      {"completion/_vellomar", all_of(source_file("completion/_vellomar"), "[{'),]--([a-z][a-z-]*)")},
      {"completion/vellomar.fish", all_of(source_file("completion/vellomar.fish"), " -l ([a-z][a-z-]*)")},
  };
  for (const auto& [name, named] : documents) {
    std::set<std::string> page_named;
    // The manual page writes a hyphen inside a name as "\-".
    for (const std::string& option : named) page_named.insert(std::regex_replace(option, std::regex(R"(\\-)"), "-"));
    EXPECT_EQ(page_named, options) << name;
  }
  // And the program takes each of them, with a value where the help shows one.
  const std::set<std::string> with_value = all_of(help.out, "\n {2,6}(?:-[a-zA-Z], )?--([a-z][a-z-]*)=");
  for (const std::string& option : options) {
    const std::string word = "--" + option + (with_value.count(option) != 0 ? "=1" : "");
    const ProcessResult run = run_program(dir.path(), {word, "-o", "banner.txt", "HI"});
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << word << ": " << run.err;
  }
}

}  // namespace
}  // namespace e2e
