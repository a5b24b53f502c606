// SPDX-License-Identifier: MIT
// Page documents: the banner as a PDF that a printer with a driver, or a
// driverless one, prints; read back with pdftotext on a fixed-pitch grid.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/raster_pages.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/pdf_rows.hpp"
#include "support/scripted_printer.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::all_rows;
using testing_support::job_rows;
using testing_support::non_blank;
using testing_support::pdf_pages;
using testing_support::PdfPage;
using testing_support::TempDir;

constexpr double kMargin = 18;  // 6.35 mm, the default and ippeveprinter's own

std::string pdf_title(const std::string& pdf) {
  TempDir dir;
  {
    FILE* f = std::fopen((dir / "d.pdf").c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  FILE* pipe = popen(("pdfinfo '" + (dir / "d.pdf") + "' 2>/dev/null").c_str(), "r");
  std::string title;
  char line[512];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    if (text.rfind("Title:", 0) == 0)
      title = text.substr(text.find_first_not_of(' ', 6), text.size() - 1 - text.find_first_not_of(' ', 6));
  }
  if (pipe != nullptr) pclose(pipe);
  return title;
}

struct PageDocument : ::testing::Test {
  // The same banner as a line printer gets it, and as a PDF.
  std::string raw(std::vector<std::string> args) {
    args.insert(args.begin(), {"-o", "raw.txt"});
    EXPECT_EQ(run_program(dir.path(), args).status, 0);
    return testing_support::read_file(dir / "raw.txt");
  }
  std::string pdf(std::vector<std::string> args) {
    args.insert(args.begin(), {"--format=pdf", "-o", "banner.pdf"});
    const ProcessResult run = run_program(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    return testing_support::read_file(dir / "banner.pdf");
  }
  TempDir dir;
};

// The longest message, 24 bands, on A4 and Letter at 80 and 132 columns:
// every row of the printed job and nothing else, each page whole bands
// only, the columns filling the width between the margins.
TEST_F(PageDocument, EveryRowOnWholeBandsPageAfterPage) {
  const std::string message = std::string(255, 'W');
  const struct {
    const char* media;
    double width, height;
    const char* columns;
  } cases[] = {{"A4", 595.28, 841.89, "80"},
               {"A4", 595.28, 841.89, "132"},
               {"Letter", 612, 792, "80"},
               {"Letter", 612, 792, "132"}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.media) + " at " + c.columns;
    const std::vector<std::string> args = {"--media=" + std::string(c.media), "-w", c.columns, message};
    const std::vector<PdfPage> pages = pdf_pages(pdf(args), kMargin);
    ASSERT_FALSE(pages.empty()) << what;
    if (std::string(c.columns) == "80") {
      EXPECT_GT(pages.size(), 1u) << what << ": 24 bands take more than a page";
    }
    for (const auto& page : pages) {
      EXPECT_NEAR(page.width, c.width, 0.5) << what;
      EXPECT_NEAR(page.height, c.height, 0.5) << what;
      EXPECT_EQ(page.rows.size() % 5, 0u) << what << ": a band cut by a page";
    }
    EXPECT_EQ(all_rows(pages), non_blank(job_rows(raw(args)))) << what;
    // A band's rows one line apart, bands three lines apart (the two blank
    // lines between): the line of the grid is the font's size.
    const auto& rows = pages.front().rows;
    ASSERT_GE(rows.size(), 10u) << what;
    const double line = rows[1].baseline_top - rows[0].baseline_top;
    const double columns = std::atof(c.columns);
    EXPECT_NEAR(line, (c.width - 2 * kMargin) / (0.6 * columns), 0.05) << what << ": the columns fill the width";
    EXPECT_NEAR(rows[5].baseline_top - rows[4].baseline_top, 3 * line, 0.05) << what;
  }
}

// Raster pages from the same page drawing: every cell of every row read
// back from the pixels, at 300 dpi in grey, on the medium asked for.
TEST_F(PageDocument, RasterPagesToAFileReadBackCellByCell) {
  const struct {
    const char* media;
    printer::PageSize size;
    std::vector<std::string> args;
    int columns;
  } cases[] = {
      {"Letter", {612, 792}, {"THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789"}, 80},
      {"A4", printer::kA4, {"-w", "132", "-n", "-c", "#", std::string(255, 'X')}, 132},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--format=raster", "--media=" + std::string(c.media), "-o", "banner.pwg"});
    const ProcessResult run = run_program(dir.path(), args);
    ASSERT_EQ(run.status, 0) << c.media << ": " << run.err;
    const std::vector<RasterPage> pages = read_raster(testing_support::read_file(dir / "banner.pwg"));
    ASSERT_FALSE(pages.empty()) << c.media;
    EXPECT_EQ(pages[0].header.HWResolution[0], 300u) << c.media;
    EXPECT_EQ(pages[0].header.cupsBitsPerPixel, 8u) << c.media << ": grey";
    EXPECT_NEAR(pages[0].header.PageSize[0], c.size.width, 1) << c.media;
    EXPECT_NEAR(pages[0].header.PageSize[1], c.size.height, 1) << c.media;
    std::vector<std::string> raw_args = c.args;
    expect_cells(pages, raw(raw_args), c.size, printer::default_margins(), c.columns);
  }
}

// The menu runs in the user's locale. In one whose decimal point is a
// comma (German) the page helper still gets its numbers with a '.', and
// the PDF comes out whole.
TEST_F(PageDocument, TheMenuInADecimalCommaLocaleMakesThePdf) {
  const TempDir locales;
  const std::string german = locales / "de_DE.UTF-8";
  [[maybe_unused]] const int made =
      std::system(("localedef -i de_DE -f UTF-8 '" + german + "' >/dev/null 2>&1").c_str());
  if (access((german + "/LC_NUMERIC").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no German locale can be made here (localedef, and the package locales)";
  SessionOptions options;
  options.directory = dir.path();
  options.args = {"--format=pdf", "-o", "banner.pdf"};
  options.extra_env = {"LOCPATH=" + locales.path(), "LC_ALL=de_DE.UTF-8"};
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(testing_support::kMenuPrompt)) << t.screen_text();
  t.send("4HELLO\r");
  ASSERT_TRUE(t.wait_for_text("Message    = HELLO")) << t.screen_text();
  t.send("5");
  ASSERT_TRUE(t.wait_until([&] {
    const std::string made_pdf = testing_support::read_file(dir / "banner.pdf");
    return made_pdf.find("%%EOF") != std::string::npos || t.screen_contains("ERR#");
  })) << t.screen_text();
  EXPECT_FALSE(t.screen_contains("ERR#")) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(all_rows(pdf_pages(testing_support::read_file(dir / "banner.pdf"), kMargin)),
            non_blank(job_rows(raw({"HELLO"}))));
}

// A file gets its document from the page helper itself; standard output
// that is a file too, and one that is a pipe through the program: the same
// bytes each way, raster pages and PDF alike. A file that cannot take the
// whole document (a size limit, as of a full disk) is error 61, and keeps
// the start of it.
TEST_F(PageDocument, TheSameDocumentToAFileToStandardOutputAndThroughAPipe) {
  const std::string message(200, 'P');
  for (const char* format : {"--format=raster", "--format=pdf"}) {
    ASSERT_EQ(run_program(dir.path(), {format, "--media=A4", "-o", "named", message}).status, 0) << format;
    const std::string named = testing_support::read_file(dir / "named");
    ASSERT_GT(named.size(), 8192u) << format;
    // run_program's standard output is a file.
    const ProcessResult to_file = run_program(dir.path(), {format, "--media=A4", "-o", "-", message});
    ASSERT_EQ(to_file.status, 0) << format << ": " << to_file.err;
    EXPECT_TRUE(to_file.out == named) << format << ": standard output that is a file";
    const std::string through_pipe = "cd '" + dir.path() + "' && '" + program_under_test() + "' " + format +
                                     " --media=A4 -o - " + message + " | cat > piped";
    ASSERT_EQ(std::system(through_pipe.c_str()), 0) << format;
    EXPECT_TRUE(testing_support::read_file(dir / "piped") == named) << format << ": through a pipe";

    const ProcessResult limited = run_program(dir.path(), {format, "--media=A4", "-o", "limited", message}, "", {}, [] {
      const rlimit limit{8192, 8192};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(limited.status, 1) << format;
    EXPECT_EQ(limited.err.rfind("vellomar: limited: disk full (error 61)", 0), 0u) << format << ": " << limited.err;
    EXPECT_EQ(testing_support::read_file(dir / "limited"), named.substr(0, 8192)) << format;
  }
}

// Raster pages are drawn in a fixed-pitch font that fontconfig gives for
// Courier or monospace, whichever the system has (here only DejaVu Sans
// Mono); with none, or only a proportional one, the job fails and says so.
TEST_F(PageDocument, RasterPagesNeedAFixedPitchFontAndSaySoWithoutOne) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu";
  const struct {
    const char* what;
    std::vector<std::string> fonts;  // the only fonts fontconfig is shown
    bool drawn;
  } cases[] = {
      {"a fixed-pitch font of other widths", {dejavu + "/DejaVuSansMono.ttf"}, true},
      {"only a proportional font", {dejavu + "/DejaVuSans.ttf"}, false},
      {"no font at all", {}, false},
  };
  for (const auto& c : cases) {
    const TempDir fonts;
    for (const auto& font : c.fonts) ASSERT_EQ(symlink(font.c_str(), (fonts / "f.ttf").c_str()), 0) << font;
    std::ofstream(fonts / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fonts.path()
                                        << "</dir><cachedir>" << fonts.path() << "/cache</cachedir></fontconfig>\n";
    const ProcessResult run = run_program(dir.path(), {"--format=raster", "-o", "banner.pwg", "HELLO"}, "",
                                          {"FONTCONFIG_FILE=" + (fonts / "fonts.conf")});
    if (c.drawn) {
      ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
      expect_cells(read_raster(testing_support::read_file(dir / "banner.pwg")), raw({"HELLO"}), printer::kA4,
                   printer::default_margins(), 80);
    } else {
      EXPECT_EQ(run.status, 1) << c.what;
      EXPECT_EQ(run.err,
                "vellomar: banner.pwg: device unavailable (error 68): the page document could not be made: no "
                "fixed-pitch font to draw with: fontconfig has none for Courier or monospace (fonts-liberation2 "
                "has one)\n")
          << c.what;
    }
  }
}

// 15 words of 11 characters at 80 columns: each cut hard, and the final
// blank a band of its own, the 23rd, which on Legal (11 bands a page) would
// be a page of its own. No sheet comes out blank, as a PDF or as raster
// pages.
TEST_F(PageDocument, ALastBandOfBlanksMakesNoSheet) {
  std::vector<std::string> words(15, "ZLL8015XXXX");
  const std::string job = raw(words);
  ASSERT_EQ(job_rows(job).size(), 23u * 7 + 2) << "23 bands";
  std::vector<std::string> args = words;
  args.insert(args.begin(), "--media=Legal");
  const std::vector<PdfPage> pages = pdf_pages(pdf(args), kMargin);
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& page : pages) EXPECT_FALSE(page.rows.empty()) << "a blank sheet";
  EXPECT_EQ(all_rows(pages), non_blank(job_rows(job)));

  args.insert(args.begin(), {"--format=raster", "-o", "banner.pwg"});
  ASSERT_EQ(run_program(dir.path(), args).status, 0);
  const std::vector<RasterPage> raster = read_raster(testing_support::read_file(dir / "banner.pwg"));
  ASSERT_EQ(raster.size(), 2u);
  expect_cells(raster, job, {612, 1008}, printer::default_margins(), 80);
}

TEST_F(PageDocument, TheTitleIsTheJobsTitle) {
  EXPECT_EQ(pdf_title(pdf({"Quarterly", "results"})), "vellomar QUARTERLY RESULTS");
}

// A queue with a driver, or a driverless one, and a printer by its own
// address: the default command puts the banner on paper.
struct DriverlessPrinting : ::testing::Test {
  DriverlessPrinting() { service.add_driverless_queue("office", printer.uri()); }
  ProcessResult vellomar(const std::vector<std::string>& args) {
    return run_program(dir.path(), args, "", service.client_env());
  }
  std::string raw(std::vector<std::string> args) {
    args.insert(args.begin(), {"-o", "raw.txt"});
    EXPECT_EQ(run_program(dir.path(), args).status, 0);
    return testing_support::read_file(dir / "raw.txt");
  }
  DriverlessPrinter printer{"application/pdf,image/jpeg,image/pwg-raster,image/urf"};
  PrintService service;
  TempDir dir;
};

TEST_F(DriverlessPrinting, TheDefaultJobOnADriverlessQueuePrints) {
  const ProcessResult run = vellomar({"-P", "office", "HELLO", "WORLD"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(printer.wait_for_documents(1)) << service.run_client("/usr/bin/lpstat -l -t") << service.error_log();
  const std::string document = printer.documents()[0].second;
  ASSERT_EQ(document.rfind("%PDF-", 0), 0u) << "a page document reached the printer";
  const std::vector<PdfPage> pages = pdf_pages(document, kMargin);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 612, 0.5) << "the printer's default medium, US Letter";
  EXPECT_EQ(all_rows(pages), non_blank(job_rows(raw({"HELLO", "WORLD"}))));
}

// By its address, where the document arrives as it was made.
TEST_F(DriverlessPrinting, TheMediumAskedForWins) {
  const ProcessResult run = vellomar({"-P", printer.uri(), "--media=A4", "HI"});
  ASSERT_EQ(run.status, 0) << run.err << service.error_log();
  ASSERT_TRUE(printer.wait_for_documents(1)) << service.error_log();
  const std::vector<PdfPage> pages = pdf_pages(printer.documents()[0].second, kMargin);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].height, 841.89, 0.5);
}

TEST_F(DriverlessPrinting, APrinterByItsAddressGetsThePdf) {
  const ProcessResult run = vellomar({"-P", printer.uri(), "DIRECT"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(printer.wait_for_documents(1));
  EXPECT_EQ(all_rows(pdf_pages(printer.documents()[0].second, kMargin)), non_blank(job_rows(raw({"DIRECT"}))));
}

// A page document to a file is on the system's paper, as libpaper knows it
// (PAPERSIZE first).
TEST_F(PageDocument, AFileGetsTheSystemsPaper) {
  const struct {
    const char* paper;
    double width, height;
  } cases[] = {{"letter", 612, 792}, {"a5", 419.53, 595.28}, {"legal", 612, 1008}};
  for (const auto& c : cases) {
    const ProcessResult run =
        run_program(dir.path(), {"--format=pdf", "-o", "banner.pdf", "HI"}, "", {std::string("PAPERSIZE=") + c.paper});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PdfPage> pages = pdf_pages(testing_support::read_file(dir / "banner.pdf"), kMargin);
    ASSERT_EQ(pages.size(), 1u) << c.paper;
    EXPECT_NEAR(pages[0].width, c.width, 0.5) << c.paper;
    EXPECT_NEAR(pages[0].height, c.height, 0.5) << c.paper;
  }
}

// --media takes every name libcups knows, the program's own names beside:
// a PPD name (B5 is JIS B5 there), an IPP legacy one, a PWG one, a custom
// size; as a PDF and as raster pages.
TEST_F(PageDocument, MediaByAnyNameLibcupsKnows) {
  const struct {
    const char* media;
    double width, height;
  } cases[] = {
      {"B5", 515.91, 728.5},
      {"iso-b5", 498.9, 708.66},
      {"na_letter_8.5x11in", 612, 792},
      {"custom_100x300mm", 283.46, 850.39},
      {"Executive", 522, 756},
  };
  for (const auto& c : cases) {
    const ProcessResult run =
        run_program(dir.path(), {"--format=pdf", "--media=" + std::string(c.media), "-o", "m.pdf", "HI"});
    ASSERT_EQ(run.status, 0) << c.media << ": " << run.err;
    const std::vector<PdfPage> pages = pdf_pages(testing_support::read_file(dir / "m.pdf"), kMargin);
    ASSERT_EQ(pages.size(), 1u) << c.media;
    EXPECT_NEAR(pages[0].width, c.width, 0.5) << c.media;
    EXPECT_NEAR(pages[0].height, c.height, 0.5) << c.media;
  }
  const ProcessResult raster = run_program(dir.path(), {"--format=raster", "--media=B5", "-o", "m.pwg", "HI"});
  ASSERT_EQ(raster.status, 0) << raster.err;
  const std::vector<RasterPage> pages = read_raster(testing_support::read_file(dir / "m.pwg"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].header.PageSize[0], 516, 1);
  EXPECT_NEAR(pages[0].header.PageSize[1], 728, 1);
}

// ---- The destination's own paper ------------------------------------------------

// With no --media and none saved, the pages go on the printer's own
// default, A4 here, by its address: the PDF, and the raster pages, as they
// arrive.
TEST(DefaultPaper, APrinterByItsAddressGetsItsOwnDefault) {
  DriverlessOptions options;
  options.formats = "application/pdf,image/pwg-raster";
  const DriverlessPrinter printer(options, a4_printer_attributes());
  const TempDir dir;
  const ProcessResult pdf = run_program(dir.path(), {"-P", printer.uri(), "HI"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  ASSERT_TRUE(printer.wait_for_documents(1));
  const std::vector<PdfPage> pages = pdf_pages(printer.documents()[0].second, kMargin);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 595.28, 0.5);
  EXPECT_NEAR(pages[0].height, 841.89, 0.5);
  EXPECT_EQ(printer.job_attributes(1)["media"], "iso_a4_210x297mm") << "asked for by name";

  const ProcessResult raster = run_program(dir.path(), {"-P", printer.uri(), "--format=raster", "HI"});
  ASSERT_EQ(raster.status, 0) << raster.err;
  ASSERT_TRUE(printer.wait_for_documents(2));
  const std::vector<RasterPage> raster_pages = read_raster(printer.documents()[1].second);
  ASSERT_EQ(raster_pages.size(), 1u);
  EXPECT_NEAR(raster_pages[0].header.PageSize[0], 595, 1);
  EXPECT_NEAR(raster_pages[0].header.PageSize[1], 842, 1);

  // A medium it takes but lists no sizes for goes on a page of its own
  // size, asked for by name.
  const ProcessResult legal = run_program(dir.path(), {"-P", printer.uri(), "--media=Legal", "HI"});
  ASSERT_EQ(legal.status, 0) << legal.err;
  ASSERT_TRUE(printer.wait_for_documents(3));
  const std::vector<PdfPage> legal_pages = pdf_pages(printer.documents()[2].second, kMargin);
  ASSERT_EQ(legal_pages.size(), 1u);
  EXPECT_NEAR(legal_pages[0].width, 612, 0.5);
  EXPECT_NEAR(legal_pages[0].height, 1008, 0.5);
  EXPECT_EQ(printer.job_attributes(3)["media"], "na_legal_8.5x14in");
}

// A queue set to A4 as its administrator sets it (lpadmin -o PageSize=A4)
// on a Letter printer: the page document is A4, as lp's is, and --text is
// laid out for A4.
TEST(DefaultPaper, AQueueGetsItsOwnDefault) {
  DriverlessPrinter printer("application/pdf,image/pwg-raster");
  PrintService service;
  service.add_driverless_queue("office", printer.uri());
  service.run_client("/usr/sbin/lpadmin -p office -o PageSize=A4");
  const TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-P", "office", "HI"}, "", service.client_env());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(service.job_attributes(1)["media"], "iso_a4_210x297mm");
  ASSERT_TRUE(printer.wait_for_documents(1)) << service.error_log();
  const std::vector<PdfPage> pages = pdf_pages(printer.documents()[0].second, kMargin);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 595.28, 0.5);
  EXPECT_NEAR(pages[0].height, 841.89, 0.5);

  const ProcessResult text = run_program(dir.path(), {"-P", "office", "--text", "HI"}, "", service.client_env());
  ASSERT_EQ(text.status, 0) << text.err;
  auto job = service.job_attributes(2);
  EXPECT_EQ(job["media"], "iso_a4_210x297mm");
  // The columns (80, and a twentieth) fill the width between the queue's
  // margins for A4 (the scheduler keeps the margins in whole points).
  const double printable = 80.05 / std::atof(job["cpi"].c_str()) * 72;
  EXPECT_NEAR(printable + std::atof(job["page-left"].c_str()) + std::atof(job["page-right"].c_str()), 595.28, 2.5)
      << job["cpi"];
}

// ---- Copies a printer does not make --------------------------------------------

// A printer that makes no copies itself (copies-supported 1-1) gets them
// made: the pages N times over in its one document, each copy whole before
// the next, and one copy asked for.
TEST(Copies, APrinterThatMakesNoneGetsThemMade) {
  DriverlessOptions options;
  options.formats = "application/pdf,image/pwg-raster";
  const DriverlessPrinter printer(options, a4_printer_attributes("1-1"));
  const TempDir dir;
  const std::string message(110, 'C');  // ten bands: two pages of A4
  const ProcessResult pdf = run_program(dir.path(), {"-P", printer.uri(), "--copies=3", message});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  ASSERT_TRUE(printer.wait_for_documents(1));
  const std::vector<PdfPage> pages = pdf_pages(printer.documents()[0].second, kMargin);
  ASSERT_EQ(pages.size(), 6u) << "three copies of two pages";
  for (std::size_t p = 2; p < pages.size(); ++p)
    EXPECT_EQ(pages[p].rows.size(), pages[p % 2].rows.size()) << "page " << p + 1 << " is its copy's";
  EXPECT_NE(pages[0].rows.size(), pages[1].rows.size()) << "collated: the first page, then the second";
  EXPECT_NE(printer.job_attributes(1)["copies"], "3");
}

// Raw bytes and text to such a printer go as many times as there are
// copies, one after the other, in the one document.
TEST(Copies, RawBytesAndTextGoAsManyTimes) {
  testing_support::ScriptedPrinter::Setup setup;
  setup.most_copies = 1;
  testing_support::ScriptedPrinter printer(setup);
  const TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "--copies=3", "HI"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run_program(dir.path(), {"-o", "raw.txt", "HI"}).status, 0);
  const std::string banner = testing_support::read_file(dir / "raw.txt");
  ASSERT_EQ(printer.documents().size(), 1u);
  EXPECT_EQ(printer.documents()[0], banner + banner + banner);

  // Text: each copy from a page of its own.
  ASSERT_EQ(run_program(dir.path(), {"-P", printer.uri(), "--text", "HI"}).status, 0);
  ASSERT_EQ(run_program(dir.path(), {"-P", printer.uri(), "--text", "--copies=2", "HI"}).status, 0);
  ASSERT_EQ(printer.documents().size(), 3u);
  const std::string one = printer.documents()[1];
  EXPECT_EQ(printer.documents()[2], one + "\f" + one);
}

// A printer that takes one JPEG page a job gets a job a page, the copies
// collated (the pages in order, then again), whether it makes copies
// itself or not: its own would come page by page.
TEST(Copies, JpegPagesAJobAreCollated) {
  for (const char* copies : {"1-1", "1-999"}) {
    DriverlessOptions options;
    options.formats = "image/jpeg";
    const DriverlessPrinter printer(options, a4_printer_attributes(copies));
    const TempDir dir;
    const std::string message(110, 'J');  // two pages of A4
    const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--copies=2", message});
    ASSERT_EQ(run.status, 0) << copies << ": " << run.err;
    ASSERT_TRUE(printer.wait_for_documents(4, 30s)) << copies;
    const auto documents = printer.documents();
    EXPECT_EQ(documents[2].second, documents[0].second) << copies;
    EXPECT_EQ(documents[3].second, documents[1].second) << copies;
    EXPECT_NE(documents[0].second, documents[1].second) << copies;
    EXPECT_NE(printer.job_attributes(1)["copies"], "2") << copies;
  }
}

// A printer that takes no PDF gets PWG raster pages, at the resolution it
// lists nearest to 300 dpi and the first of black_1, sgray_8, srgb_8 it
// takes: every cell read back from what it received.
TEST(PrinterByAddress, OneThatTakesNoPdfGetsRasterPages) {
  const DriverlessPrinter raster_only;  // ippeveprinter's own choice: PWG raster and URF, 300 and 600 dpi
  const TempDir dir;
  const std::string message = "RASTER PAGES FOR EVERY PRINTER";
  const ProcessResult run = run_program(dir.path(), {"-P", raster_only.uri(), message});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(raster_only.wait_for_documents(1));
  const std::vector<RasterPage> pages = read_raster(raster_only.documents()[0].second);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].header.HWResolution[0], 300u);
  EXPECT_EQ(pages[0].header.cupsBitsPerPixel, 1u) << "black_1";
  ASSERT_EQ(run_program(dir.path(), {"-o", "raw.txt", message}).status, 0);
  expect_cells(pages, testing_support::read_file(dir / "raw.txt"), {612, 792}, printer::default_margins(), 80);
}

// A printer that takes neither PDF nor PWG raster gets JPEG pages: one job
// a page where it takes one document a job, each waiting its turn.
TEST(PrinterByAddress, OneThatTakesOnlyJpegGetsAJpegAPage) {
  const DriverlessPrinter jpeg_only("image/jpeg");
  const TempDir dir;
  const std::string message(110, 'J');  // ten bands: two pages of Letter
  const ProcessResult run = run_program(dir.path(), {"-P", jpeg_only.uri(), message});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(jpeg_only.wait_for_documents(2, 30s));
  ASSERT_EQ(run_program(dir.path(), {"-o", "raw.txt", message}).status, 0);
  const std::vector<RasterPage> pages = {read_jpeg(jpeg_only.documents()[0].second),
                                         read_jpeg(jpeg_only.documents()[1].second)};
  EXPECT_EQ(pages[0].header.HWResolution[0], 300u);
  expect_cells(pages, testing_support::read_file(dir / "raw.txt"), {612, 792}, printer::default_margins(), 80);
}

// What a printer by its address cannot take, and addresses where nobody
// answers or that lead nowhere, are numbered errors in plain words.
TEST(PrinterByAddress, FailuresAreNumberedErrors) {
  const DriverlessPrinter raster_only("image/urf");  // Apple raster only
  const TempDir dir;
  const ReservedPort nobody_listens;
  const std::string nobody = "ipp://127.0.0.1:" + std::to_string(nobody_listens.number()) + "/ipp/print";
  const struct {
    std::string address;
    std::string err;
  } cases[] = {
      {raster_only.uri(), "vellomar: " + raster_only.uri() +
                              ": device I/O error (error 57): the printer takes application/octet-stream, image/urf, "
                              "not application/pdf, "
                              "image/pwg-raster or image/jpeg\n"},
      {nobody, "vellomar: " + nobody + ": printer not ready (error 24)"},
      {raster_only.uri() + "-nothing", "vellomar: " + raster_only.uri() + "-nothing: device unavailable (error 68)"},
      {"ipp://no-such-printer.invalid/ipp/print",
       "vellomar: ipp://no-such-printer.invalid/ipp/print: device unavailable (error 68)"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = run_program(dir.path(), {"-P", c.address, "HI"});
    EXPECT_EQ(run.status, 1) << c.address;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
  }
}

// A printer with CUPS's text-only driver is a line printer: it gets the
// banner's bytes as they are, not laid out again.
TEST(TextOnlyQueue, GetsTheBytesAsTheyAre) {
  SocketPrinter printer;
  PrintService service;
  service.add_text_only_queue("lineprinter", printer.uri());
  const TempDir dir;
  const ProcessResult run =
      run_program(dir.path(), {"-P", "lineprinter", "-w", "132", "TEXT ONLY"}, "", service.client_env());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(printer.wait_for_jobs(1)) << service.run_client("/usr/bin/lpstat -l -t");
  ASSERT_EQ(run_program(dir.path(), {"-o", "raw.txt", "-w", "132", "TEXT ONLY"}).status, 0);
  EXPECT_EQ(printer.jobs()[0], testing_support::read_file(dir / "raw.txt"));
}

}  // namespace
}  // namespace e2e
