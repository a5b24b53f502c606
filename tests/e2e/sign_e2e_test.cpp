// SPDX-License-Identifier: MIT
// The sign from the command line and from the menu: read back off the
// paper, letter by letter against the glyph table; its failures are a
// band's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banner/glyph_font.hpp"
#include "e2e/process.hpp"
#include "support/sign_readback.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::read_file;
using testing_support::read_sign;
using testing_support::TempDir;

// The letters of `text` as the glyph table draws them with `print_char`.
std::vector<testing_support::SignLetter> letters_of(const std::string& text, const std::string& print_char = "CHAR") {
  const banner::GlyphFont font = banner::load_font();
  std::vector<testing_support::SignLetter> letters;
  for (const char c : text) {
    testing_support::SignLetter rows;
    for (int r = 1; r <= 5; ++r) {
      std::string row(font.row(banner::find_glyph(c), r));
      if (print_char != "CHAR")
        for (char& cell : row)
          if (cell != ' ') cell = print_char[0];
      rows[static_cast<std::size_t>(r - 1)] = row;
    }
    letters.push_back(rows);
  }
  return letters;
}

TEST(Sign, ReadsBackFromTheCommandLineAtBothWidths) {
  const struct {
    std::vector<std::string> args;
    int width;
    std::string letters;
    std::string print_char;
  } cases[] = {
      {{"happy", "birthday!"}, 80, "HAPPY BIRTHDAY!", "CHAR"},
      {{"-w", "132", "Open: 9-5, Mon.-Fri."}, 132, "OPEN: 9-5, MON.-FRI.", "CHAR"},
      {{"-c", "x", "  it's $5/day?"}, 80, "  IT'S $5/DAY?", "X"},
      {{"--width=132", "--char=#", "A;B*C"}, 132, "A;B*C", "#"},
      {{"-n", std::string(255, 'M')}, 80, std::string(255, 'M'), "CHAR"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    std::vector<std::string> args = {"--sign", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = run_program(dir.path(), args);
    ASSERT_EQ(run.status, 0) << c.letters << run.err;
    EXPECT_EQ(run.err, "");
    const auto reading = read_sign(run.out, c.width);
    ASSERT_EQ(reading.problem, "") << c.letters;
    EXPECT_EQ(reading.letters, letters_of(c.letters, c.print_char)) << c.letters;

    // The same sign goes to a file, and to LPT1.DOS.
    args[2] = "sign.txt";
    ASSERT_EQ(run_program(dir.path(), args).status, 0);
    EXPECT_EQ(read_file(dir / "sign.txt"), run.out);
    args.erase(args.begin() + 1, args.begin() + 3);
    ASSERT_EQ(run_program(dir.path(), args).status, 0);
    EXPECT_EQ(read_file(dir / "LPT1.DOS"), run.out);
  }
}

// Without a MESSAGE, --sign makes the menu's Print make a sign; the menu's
// screen is the menu without it.
TEST(Sign, TheMenusPrintMakesASignAndTheMenuIsUnchanged) {
  const std::string keys =
      "2"
      "3#\n"
      "4Good luck!\n"
      "5";
  const TempDir bands;
  const ProcessResult plain = run_program(bands.path(), {}, keys);
  const TempDir sign;
  const ProcessResult signed_run = run_program(sign.path(), {"--sign"}, keys);
  ASSERT_EQ(signed_run.status, 0);
  EXPECT_EQ(signed_run.out, plain.out) << "the same screen";
  const auto reading = read_sign(read_file(sign / "LPT1.DOS"), 132);
  ASSERT_EQ(reading.problem, "");
  EXPECT_EQ(reading.letters, letters_of("GOOD LUCK!", "#"));

  const TempDir once;
  ASSERT_EQ(run_program(once.path(), {"--sign", "-w", "132", "-c", "#", "Good", "luck!"}).status, 0);
  EXPECT_EQ(read_file(once / "LPT1.DOS"), read_file(sign / "LPT1.DOS")) << "the command line's sign";
}

// A full device fails a sign with the number and words it fails a band
// with, from the command line and in the menu's report.
TEST(Sign, AFullDeviceIsTheBandsError) {
  const TempDir dir;
  const ProcessResult band = run_program(dir.path(), {"-o", "/dev/full", "HELLO"});
  const ProcessResult sign = run_program(dir.path(), {"--sign", "-o", "/dev/full", "HELLO"});
  EXPECT_EQ(band.status, 1);
  EXPECT_EQ(sign.status, band.status);
  EXPECT_EQ(sign.err, band.err);
  EXPECT_EQ(sign.err, "vellomar: /dev/full: out of paper (error 27)\n");

  // In the menu: one report a band (HI is one band) or a letter (two),
  // each answered with C, and one for the closing lines.
  const ProcessResult menu_band = run_program(dir.path(), {"-o", "/dev/full"}, "4HI\n5CC6");
  const ProcessResult menu_sign = run_program(dir.path(), {"--sign", "-o", "/dev/full"}, "4HI\n5CCC6");
  ASSERT_EQ(menu_sign.status, 0);
  const std::string report = "ERR# 27 ";
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(menu_band.out, report), 2u) << menu_band.out;
  EXPECT_EQ(count(menu_sign.out, report), 3u) << menu_sign.out;
}

}  // namespace
}  // namespace e2e
