// SPDX-License-Identifier: MIT
// The README shows what the program draws and prints; those blocks are the
// program's own output, byte for byte but the CR of each line end, and this
// test fails when they go stale.

#include <gtest/gtest.h>

#include <fstream>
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

// The name after each `marker` in the text whose character before it is
// one of `after` ("" for any): lower-case letters and hyphens, which the
// manual page writes "\-"; with `valued`, only the names an "=" follows.
std::set<std::string> names_after(const std::string& text, const std::string& marker, const std::string& after = "",
                                  bool valued = false) {
  std::set<std::string> names;
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    if (!after.empty() && (at == 0 || after.find(text[at - 1]) == std::string::npos)) continue;
    std::string name;
    auto end = at + marker.size();
    for (; end < text.size(); ++end) {
      if (text.compare(end, 2, "\\-") == 0 && !name.empty()) {
        name += '-';
        ++end;
      } else if ((text[end] >= 'a' && text[end] <= 'z') || (text[end] == '-' && !name.empty())) {
        name += text[end];
      } else {
        break;
      }
    }
    if (!name.empty() && (!valued || (end < text.size() && text[end] == '='))) names.insert(name);
  }
  return names;
}

// The long options of --help's option lines ("  -w, --width=80|132  ..."
// and "      --sign  ..."), not those its explanations name.
std::set<std::string> help_options(const std::string& help, bool valued = false) {
  std::string heads;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const auto text = line.find_first_not_of(' ');
    if (text < 2 || text > 6 || line.compare(text, 1, "-") != 0) continue;
    heads += " " + line.substr(text, line.find("  ", text) - text) + "\n";
  }
  return names_after(heads, "--", " ", valued);
}

// The first column of the table whose heading starts with `heading`.
std::string first_column(const std::string& text, const std::string& heading) {
  const auto at = text.find(heading);
  if (at == std::string::npos) return {};
  std::istringstream lines(text.substr(at, text.find("\n\n", at) - at));
  std::string cells;
  for (std::string line; std::getline(lines, line);) cells += line.substr(0, line.find(" | ", 2)) + "\n";
  return cells;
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
  const std::set<std::string> options = help_options(help.out);
  ASSERT_GE(options.size(), 13u) << help.out;
  const std::string readme = source_file("README.md");
  const std::string page = source_file("doc/vellomar.1");
  const std::vector<std::pair<std::string, std::set<std::string>>> documents = {
      {"README.md", names_after(first_column(readme, "| option | meaning |"), "`--")},
      {"doc/vellomar.1", names_after(page_tags(page, "OPTIONS"), "\\-\\-")},
      {"completion/vellomar.bash", names_after(source_file("completion/vellomar.bash"), "--", " (\"")},
      {"completion/_vellomar", names_after(source_file("completion/_vellomar"), "--", "{'),")},
      {"completion/vellomar.fish", names_after(source_file("completion/vellomar.fish"), " -l ")},
  };
  for (const auto& [name, named] : documents) EXPECT_EQ(named, options) << name;
  // And the program takes each of them, with a value where the help shows one.
  const std::set<std::string> with_value = help_options(help.out, true);
  for (const std::string& option : options) {
    const std::string word = "--" + option + (with_value.count(option) != 0 ? "=1" : "");
    const ProcessResult run = run_program(dir.path(), {word, "-o", "banner.txt", "HI"});
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << word << ": " << run.err;
  }
}

}  // namespace
}  // namespace e2e
