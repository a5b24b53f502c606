// SPDX-License-Identifier: MIT
// The sign from the command line and from the menu: read back off the
// paper, letter by letter against the glyph table; its failures are a
// band's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banner/glyph_font.hpp"
#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/raster_pages.hpp"
#include "support/page_pixels.hpp"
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

namespace e2e {
namespace {

using testing_support::TempDir;

constexpr double kMargin = 18;  // a quarter inch, the default margins of a page document

struct Paper {
  const char* media;
  double width, height;
};

// The letters of every page, in order.
std::vector<std::string> pdf_sign(const std::string& pdf, const Paper& paper, std::string& problem) {
  std::vector<std::string> pages;
  for (const auto& page : testing_support::render_pdf(pdf, 36)) {
    pages.push_back(testing_support::read_sign_page(
        page.width, page.height, [&page](int x, int y) { return page.ink(x, y); }, paper.width, paper.height, kMargin,
        problem));
    if (!problem.empty()) break;
  }
  return pages;
}

std::vector<std::string> one_letter_a_page(const std::string& letters) {
  std::vector<std::string> pages;
  for (const char c : letters) pages.emplace_back(1, c);
  return pages;
}

// Sideways as on the roll, one letter a page on A4 and Letter: a blank
// between words falls at a page break and is dropped.
TEST(SignOnPages, PdfPagesReadBackInOrderOnA4AndLetter) {
  for (const Paper& paper : {Paper{"A4", 595.28, 841.89}, Paper{"Letter", 612, 792}}) {
    for (const char* width : {"80", "132"}) {
      const TempDir dir;
      const ProcessResult run =
          run_program(dir.path(), {"--sign", "-w", width, "--format=pdf", "--media=" + std::string(paper.media), "-o",
                                   "sign.pdf", "Happy birthday,", "Anna!"});
      ASSERT_EQ(run.status, 0) << run.err;
      std::string problem;
      const auto pages = pdf_sign(read_file(dir / "sign.pdf"), paper, problem);
      EXPECT_EQ(problem, "") << paper.media << " at " << width;
      EXPECT_EQ(pages, one_letter_a_page("HAPPYBIRTHDAY,ANNA!")) << paper.media << " at " << width;
    }
  }
}

// A medium long enough for three letters a page: a blank that fits keeps
// its room, one at a page break is dropped, and no page begins blank.
TEST(SignOnPages, ABlankKeepsItsRoomWhereThePageHasIt) {
  const TempDir dir;
  const Paper strip{"custom_210x1000mm", 595.28, 2834.65};
  const ProcessResult run = run_program(
      dir.path(), {"--sign", "--format=pdf", "--media=" + std::string(strip.media), "-o", "sign.pdf", "A BCD  E"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string problem;
  EXPECT_EQ(pdf_sign(read_file(dir / "sign.pdf"), strip, problem), (std::vector<std::string>{"A B", "CD", "E"}));
  EXPECT_EQ(problem, "");
}

// The same pages as pixels: PWG raster at 300 dpi, cell by cell.
TEST(SignOnPages, RasterPagesReadBackInOrder) {
  const TempDir dir;
  const Paper letter{"Letter", 612, 792};
  const ProcessResult run =
      run_program(dir.path(), {"--sign", "--format=raster", "--media=Letter", "-o", "sign.pwg", "Go, team!"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto pages = read_raster(read_file(dir / "sign.pwg"));
  std::vector<std::string> letters;
  std::string problem;
  for (const RasterPage& page : pages) {
    EXPECT_EQ(page.width(), 2550) << "Letter at 300 dpi";
    letters.push_back(testing_support::read_sign_page(
        page.width(), page.height(), [&page](int x, int y) { return page.ink(x, y); }, letter.width, letter.height,
        kMargin, problem));
    ASSERT_EQ(problem, "");
  }
  EXPECT_EQ(letters, one_letter_a_page("GO,TEAM!"));
}

// A printer by its address gets the sign's pages: as a PDF where it takes
// one, as PWG raster where it takes no PDF.
TEST(SignOnPages, APrinterGetsTheSignsPages) {
  const TempDir dir;
  const Paper letter{"Letter", 612, 792};
  const DriverlessPrinter pdf_printer("application/pdf,image/pwg-raster");
  ASSERT_EQ(run_program(dir.path(), {"--sign", "-P", pdf_printer.uri(), "--media=Letter", "OK?"}).status, 0);
  ASSERT_TRUE(pdf_printer.wait_for_documents(1));
  const std::string pdf = pdf_printer.documents()[0].second;
  ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
  std::string problem;
  EXPECT_EQ(pdf_sign(pdf, letter, problem), one_letter_a_page("OK?"));
  EXPECT_EQ(problem, "");

  const DriverlessPrinter raster_only;  // PWG raster and URF
  ASSERT_EQ(run_program(dir.path(), {"--sign", "-w", "132", "-P", raster_only.uri(), "--media=Letter", "NO!"}).status,
            0);
  ASSERT_TRUE(raster_only.wait_for_documents(1));
  std::vector<std::string> letters;
  for (const RasterPage& page : read_raster(raster_only.documents()[0].second))
    letters.push_back(testing_support::read_sign_page(
        page.width(), page.height(), [&page](int x, int y) { return page.ink(x, y); }, letter.width, letter.height,
        kMargin, problem));
  EXPECT_EQ(letters, one_letter_a_page("NO!"));
  EXPECT_EQ(problem, "");
}

// A printer that takes only JPEG gets a JPEG a page, a letter on each.
TEST(SignOnPages, AJpegPrinterGetsALetterAPage) {
  const DriverlessPrinter jpeg_only("image/jpeg");
  const TempDir dir;
  const Paper letter{"Letter", 612, 792};
  const ProcessResult run = run_program(dir.path(), {"--sign", "-P", jpeg_only.uri(), "--media=Letter", "Yo"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(jpeg_only.wait_for_documents(2, 30s));
  std::vector<std::string> letters;
  std::string problem;
  for (const auto& document : jpeg_only.documents()) {
    const RasterPage page = read_jpeg(document.second);
    letters.push_back(testing_support::read_sign_page(
        page.width(), page.height(), [&page](int x, int y) { return page.ink(x, y); }, letter.width, letter.height,
        kMargin, problem));
  }
  EXPECT_EQ(letters, one_letter_a_page("YO"));
  EXPECT_EQ(problem, "");
}

// A line printer behind a print queue (the text-only driver) is
// continuous paper: it gets the sign's lines as they are.
TEST(Sign, ALinePrintersQueueGetsTheSignsLines) {
  SocketPrinter printer;
  PrintService service;
  service.add_text_only_queue("lineprinter", printer.uri());
  const TempDir dir;
  const ProcessResult run =
      run_program(dir.path(), {"--sign", "-P", "lineprinter", "-w", "132", "Hi, all"}, "", service.client_env());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(printer.wait_for_jobs(1)) << service.run_client("/usr/bin/lpstat -l -t");
  const auto reading = read_sign(printer.jobs()[0], 132);
  ASSERT_EQ(reading.problem, "");
  EXPECT_EQ(reading.letters, letters_of("HI, ALL"));
}

}  // namespace
}  // namespace e2e
