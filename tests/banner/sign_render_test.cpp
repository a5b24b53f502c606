// SPDX-License-Identifier: MIT
// The sign on continuous paper: read back off the paper, turned a quarter,
// letter by letter against the font.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "banner/band_layout.hpp"
#include "banner/band_render.hpp"
#include "printer/print_stream.hpp"
#include "support/fifo_reader.hpp"
#include "support/recording_sink.hpp"
#include "support/recording_trap.hpp"
#include "support/sign_readback.hpp"
#include "support/temp_dir.hpp"

namespace banner {
namespace {

using testing_support::read_file;
using testing_support::read_sign;
using testing_support::SignLetter;
using testing_support::TempDir;

// What a letter must look like: its glyph's rows, drawn with `print_char`
// unless it is "CHAR".
SignLetter expected_letter(const GlyphFont& font, char letter, const std::string& print_char) {
  SignLetter rows;
  for (int r = 1; r <= kGlyphRows; ++r) {
    std::string row(font.row(find_glyph(letter), r));
    if (print_char != "CHAR")
      for (char& c : row)
        if (c != ' ') c = print_char[0];
    rows[static_cast<std::size_t>(r - 1)] = row;
  }
  return rows;
}

struct SignTest : ::testing::Test {
  std::string print(const std::string& message, std::int16_t width, const std::string& print_char = "CHAR") {
    BannerSettings settings;
    settings.message = message;
    settings.width = width;
    settings.print_char = print_char;
    settings.sign = true;
    printer::PrintStream stream(printer::Destination::path(dir / "LPT1.DOS"));
    BannerPrinter printer(stream);
    printer.print(settings);
    EXPECT_FALSE(stream.is_open());
    return read_file(dir / "LPT1.DOS");
  }
  // Reads the sign back and compares every letter with the font.
  void expect_sign(const std::string& message, std::int16_t width, const std::string& letters,
                   const std::string& print_char = "CHAR") {
    const auto reading = read_sign(print(message, width, print_char), width);
    ASSERT_EQ(reading.problem, "") << message << " at " << width;
    ASSERT_EQ(reading.letters.size(), letters.size()) << message << " at " << width;
    for (std::size_t j = 0; j < letters.size(); ++j)
      EXPECT_EQ(reading.letters[j], expected_letter(font, letters[j], print_char))
          << message << " at " << width << ": letter " << j + 1 << " '" << letters[j] << "'";
  }
  TempDir dir;
  GlyphFont font = load_font();
};

// Messages as the prompt stores them (a blank at the end), and the letters
// the sign must show: the blanks at the end dropped, as at a band's cut.
TEST_F(SignTest, ReadsBackLetterByLetterAtBothWidths) {
  const struct {
    std::string message;
    std::string letters;
  } cases[] = {
      {"HI ", "HI"},
      {"HELLO, WORLD! ", "HELLO, WORLD!"},
      {"A.B-C?D'E/F$G:H;I*J ", "A.B-C?D'E/F$G:H;I*J"},
      {"  TWO  BLANKS   ", "  TWO  BLANKS"},
      {"0123456789 ", "0123456789"},
      {"KMNQRSUVXYZ ", "KMNQRSUVXYZ"},
      {"%A#\x81 ", "%A#\x81"},  // outside the alphabet: blank letters
      {" ", " "},               // blanks only: one blank letter, as one blank band
      {"    ", " "},
  };
  for (const std::int16_t width : {80, 132})
    for (const auto& c : cases) expect_sign(c.message, width, c.letters);
}

TEST_F(SignTest, TheDrawingCharacterDrawsEveryInkedCell) {
  expect_sign("HI! ", 80, "HI!", "X");
  expect_sign("?! ", 132, "?!", "#");
  // The glyphs' own characters: the dots of ! and ? are stars.
  const auto own = read_sign(print("!? ", 80), 80);
  ASSERT_EQ(own.problem, "");
  EXPECT_EQ(own.letters[0][4], "  *  ");
  EXPECT_EQ(own.letters[1][0], " ??? ");
  // A blank draws nothing: every line is a single blank, as between bands.
  const std::string blank = print("HI ", 80, " ");
  std::string expected;
  for (int n = 0; n < 2 * 70 + 2; ++n) expected += " \r\n";
  EXPECT_EQ(blank, expected);
}

TEST_F(SignTest, TheLongestMessage) {
  const std::string message = std::string(255, 'W') + " ";
  expect_sign(message, 80, std::string(255, 'W'));
  expect_sign(message, 132, std::string(255, 'W'));
  // W's lines end at their last ink: 80, 16, 48, 16 and 80 columns, ten
  // lines each, then twenty lines of a single blank.
  EXPECT_EQ(print(message, 80).size(), 255u * (10 * (80 + 16 + 48 + 16 + 80 + 5 * 2) + 20 * 3) + 6);
}

TEST_F(SignTest, TheFirstLetterComesOutFirstItsLeftColumnFirst) {
  // L's left column is all ink: its first ten lines are full; its bottom
  // row lies at the paper's left edge, so the next lines hold one cell
  // there.
  const std::string out = print("L ", 80);
  EXPECT_EQ(out.substr(0, 82), std::string(80, 'L') + "\r\n");
  EXPECT_EQ(out.substr(10 * 82, 18), std::string(16, 'L') + "\r\n");
}

// A device gets a letter in one write and the closing lines in one more;
// byte 26 is dropped there, as in a band.
TEST_F(SignTest, ADeviceGetsOneWritePerLetter) {
  ASSERT_EQ(mkfifo((dir / "spool").c_str(), 0600), 0);
  testing_support::FifoReader spooler(dir / "spool");
  BannerSettings settings;
  settings.message = "HI\x1a ";
  settings.sign = true;
  printer::PrintStream stream(printer::Destination::path(dir / "spool"));
  BannerPrinter printer(stream);
  printer.print(settings);
  EXPECT_EQ(stream.system_writes(), 4);
  EXPECT_EQ(spooler.received(), print(settings.message, 80)) << "the same bytes as a file gets";

  settings.message = "I ";
  settings.print_char = "\x1a";
  testing_support::FifoReader again(dir / "spool");
  printer.print(settings);
  const std::string& received = again.received();
  EXPECT_EQ(received.find('\x1a'), std::string::npos);
  EXPECT_EQ(received.substr(0, 50), std::string(48, ' ') + "\r\n") << "I's first line loses its two cells of ink";
  std::size_t lines = 0;
  for (std::size_t at = received.find("\r\n"); at != std::string::npos; at = received.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 72u) << "every line is there";
}

// A letter that fails is abandoned with the band's error, and the next one
// follows; the job tells the sink it is a sign.
TEST(SignSink, ALetterThatFailsIsAbandonedAndTheNextFollows) {
  testing_support::RecordingSink sink;
  testing_support::RecordingTrap trap;
  BannerPrinter printer(sink);
  BannerSettings settings;
  settings.message = "ABC ";
  settings.width = 132;
  settings.sign = true;
  sink.fail_write_number(2, base::ErrorCode::OutOfPaper);
  printer.print(settings);
  EXPECT_EQ(trap.codes, std::vector<base::ErrorCode>{base::ErrorCode::OutOfPaper});
  ASSERT_EQ(sink.jobs.size(), 1u);
  EXPECT_TRUE(sink.jobs[0].sign);
  EXPECT_EQ(sink.jobs[0].title, "vellomar ABC");
  EXPECT_EQ(sink.jobs[0].width, 132);
  ASSERT_EQ(sink.writes.size(), 3u) << "A, C and the closing lines";
  EXPECT_EQ(sink.writes[0].size(), sink.writes[1].size()) << "A and C are as long";
  EXPECT_EQ(sink.writes[2], " \r\n \r\n");
  EXPECT_EQ(sink.closes, 1);

  settings.sign = false;
  printer.print(settings);
  EXPECT_FALSE(sink.jobs[1].sign) << "bands";
}

TEST(SignLetters, TheBlanksAtTheEndAreDropped) {
  EXPECT_EQ(sign_letters("HI "), "HI");
  EXPECT_EQ(sign_letters("  HI   "), "  HI");
  EXPECT_EQ(sign_letters(" "), " ");
  EXPECT_EQ(sign_letters("   "), " ");
}

}  // namespace
}  // namespace banner
