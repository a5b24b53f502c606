// SPDX-License-Identifier: MIT
// The README shows what the program draws and prints; those blocks are the
// program's own output, byte for byte but the CR of each line end, and this
// test fails when they go stale.

#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
}  // namespace e2e
