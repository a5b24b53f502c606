// SPDX-License-Identifier: MIT
// Pictures of the bands and of a sign (--format=png|svg): read back cell by
// cell, the PNG through cairo's reader and the SVG as librsvg renders it,
// against the rows the paper shows.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "banner/glyph_font.hpp"
#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/picture_readback.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::compare_cells;
using testing_support::read_file;
using testing_support::TempDir;

// The job's lines, as the paper shows them.
std::vector<std::string> paper_rows(const std::string& job) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < job.size();) {
    const std::size_t end = job.find("\r\n", at);
    rows.push_back(job.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

// A sign as it hangs: the letters upright from the glyph table, one line of
// them, two blank columns between letters.
std::vector<std::string> hanging_sign(const std::string& letters) {
  const banner::GlyphFont font = banner::load_font();
  std::vector<std::string> rows(5);
  for (std::size_t j = 0; j < letters.size(); ++j)
    for (int r = 0; r < 5; ++r) {
      if (j > 0) rows[static_cast<std::size_t>(r)] += "  ";
      rows[static_cast<std::size_t>(r)] += font.row(banner::find_glyph(letters[j]), r + 1);
    }
  return rows;
}

testing_support::Picture picture_of(const std::string& format, const std::string& bytes) {
  return format == "png" ? testing_support::read_png(bytes) : testing_support::render_svg(bytes);
}

TEST(Pictures, TheBandsReadBackCellByCellAsPngAndSvg) {
  const struct {
    std::vector<std::string> words;
    std::size_t columns;  // the paper's
  } cases[] = {
      {{"Hello, world!"}, 80},
      {{"-w", "132", "-n", "-c", "#", "The quick brown fox jumps"}, 132},
      {{std::string(255, 'W')}, 80},
  };
  for (const auto& [words, columns] : cases) {
    const TempDir dir;
    std::vector<std::string> raw = {"-o", "raw.txt"};
    raw.insert(raw.end(), words.begin(), words.end());
    ASSERT_EQ(run_program(dir.path(), raw).status, 0);
    const std::vector<std::string> rows = paper_rows(read_file(dir / "raw.txt"));
    for (const std::string format : {"png", "svg"}) {
      std::vector<std::string> args = {"--format=" + format, "-o", "banner." + format};
      args.insert(args.end(), words.begin(), words.end());
      const ProcessResult run = run_program(dir.path(), args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(compare_cells(picture_of(format, read_file(dir / ("banner." + format))), rows, columns), "")
          << format << ": " << words.back().substr(0, 20);
    }
  }
}

TEST(Pictures, ASignShowsAsItHangsLettersUpright) {
  const struct {
    std::vector<std::string> words;
    std::string letters;
  } cases[] = {
      {{"--sign", "Happy birthday!"}, "HAPPY BIRTHDAY!"},
      {{"--sign", "-w", "132", "-c", "x", "Open 9-5"}, "OPEN 9-5"},
      {{"--sign", " it's $5;"}, " IT'S $5;"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    for (const std::string format : {"png", "svg"}) {
      std::vector<std::string> args = {"--format=" + format, "-o", "sign." + format};
      args.insert(args.end(), c.words.begin(), c.words.end());
      const ProcessResult run = run_program(dir.path(), args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(compare_cells(picture_of(format, read_file(dir / ("sign." + format))), hanging_sign(c.letters)), "")
          << format << ": " << c.letters;
    }
  }
}

// -o - writes the picture to standard output; a terminal is refused in
// words, and nothing binary reaches its screen.
TEST(Pictures, ToStandardOutputButNeverOntoATerminal) {
  const TempDir dir;
  ASSERT_EQ(run_program(dir.path(), {"--sign", "--format=png", "-o", "sign.png", "HI"}).status, 0);
  const ProcessResult piped = run_program(dir.path(), {"--sign", "--format=png", "-o", "-", "HI"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, read_file(dir / "sign.png"));

  for (const std::string format : {"png", "svg"}) {
    SessionOptions options;
    options.directory = dir.path();
    options.args = {"--format=" + format, "-o", "-", "HI"};
    TerminalSession terminal(options);
    EXPECT_EQ(terminal.wait_exit(), 2) << format;
    const std::string screen = terminal.screen_text();
    EXPECT_NE(screen.find("vellomar: --format=" + format + " writes a picture, not text for the terminal"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("PNG"), std::string::npos) << "no picture on the screen";
    EXPECT_EQ(screen.find("<svg"), std::string::npos) << "no picture on the screen";
  }
}

// The README's picture is the one the Makefile's `picture` target makes
// with the program as it is now.
TEST(Pictures, TheReadmesPictureIsWhatTheProgramMakes) {
  const std::string source = VELLOMAR_SOURCE_DIR;
  std::ifstream makefile(source + "/Makefile");
  std::string line;
  std::string recipe;
  while (std::getline(makefile, line))
    if (line.rfind("\t./$(BUILD)/vellomar ", 0) == 0 && line.find("doc/sign.png") != std::string::npos) recipe = line;
  ASSERT_NE(recipe, "") << "make picture";
  // Its words, a quoted one whole.
  std::vector<std::string> args;
  std::istringstream words(recipe.substr(recipe.find("vellomar ") + 9));
  for (std::string word; words >> word;) {
    if (word.front() == '\'') {
      while (word.back() != '\'' || word.size() == 1) {
        std::string more;
        if (!(words >> more)) break;
        word += " " + more;
      }
      word = word.substr(1, word.size() - 2);
    }
    args.push_back(word == "doc/sign.png" ? "made.png" : word);
  }
  const TempDir dir;
  ASSERT_EQ(run_program(dir.path(), args).status, 0);
  const auto made = testing_support::read_png(read_file(dir / "made.png"));
  const auto kept = testing_support::read_png(read_file(source + "/doc/sign.png"));
  ASSERT_GT(kept.width, 0);
  EXPECT_EQ(kept.width, made.width);
  EXPECT_EQ(kept.height, made.height);
  EXPECT_TRUE(kept.grey == made.grey) << "make picture makes doc/sign.png again";
  std::ifstream readme(source + "/README.md");
  std::ostringstream text;
  text << readme.rdbuf();
  EXPECT_NE(text.str().find("](doc/sign.png)"), std::string::npos) << "the README shows it";
}

// The program itself links no drawing library: only a picture's job, in
// its helper, loads cairo.
TEST(Pictures, OnlyAPicturesHelperLoadsTheDrawingLibrary) {
  const std::string needed = needed_libraries(VELLOMAR_BINARY);
  ASSERT_NE(needed, "") << "readelf shows what the program needs";
  EXPECT_EQ(needed.find("libcairo"), std::string::npos) << needed;
}

}  // namespace
}  // namespace e2e
