// SPDX-License-Identifier: MIT
// vellomar-pdf: makes the page document of one print job, a PDF, with the
// PDF library (libharu). The program runs it only for a job that needs a
// page document, so that no other run loads the library.
//
//   vellomar-pdf --width=80|132 [--page=WIDTH,HEIGHT] --margins=L,B,R,T --title=TITLE [--sign]
//                [--copies=N]
//
// It reads the job's bytes (the banner's rows, CR LF ended, as a line
// printer gets them) from standard input and writes the PDF to standard
// output: one page size (in points; without --page the system's paper, as
// libpaper knows it), Courier (not embedded) at the size that makes the
// width's columns fill the space between the margins, one text line per
// row, whole bands on every page, as draw_pages lays them out; with --sign
// the rows are a sign's lines, drawn as solid squares, whole letters on
// every page (draw_sign_pages). It exits with 0, or with the program's
// error number of what failed.

#include <getopt.h>
#include <hpdf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "base/error_codes.hpp"
#include "base/posix_io.hpp"
#include "page_helpers/page_job.hpp"
#include "printer/page_drawing.hpp"
#include "printer/page_layout.hpp"

namespace {

using base::ErrorCode;

using printer::page_job::fail;

printer::page_job::Page parse(int argc, char** argv) {
  static const option options[] = {{"width", required_argument, nullptr, 'w'},
                                   {"page", required_argument, nullptr, 'p'},
                                   {"margins", required_argument, nullptr, 'm'},
                                   {"title", required_argument, nullptr, 'T'},
                                   {"sign", no_argument, nullptr, 's'},
                                   {"copies", required_argument, nullptr, 'n'},
                                   {nullptr, 0, nullptr, 0}};
  printer::page_job::Page page;
  int option = 0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs once, at start, with one thread
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1)
    if (!printer::page_job::take_option(option, optarg, page)) fail(ErrorCode::IllegalFunctionCall);
  printer::page_job::complete(page);
  return page;
}

// The row's characters in Courier's standard encoding (WinAnsi): a
// character of the PC's set that it lacks (box drawing, shades) prints as
// "#", which draws as much ink.
std::string win_ansi(std::string_view row) {
  std::string out;
  out.reserve(row.size());
  for (const char c : row) {
    if (c >= 0x20 && c < 0x7F) {  // what nearly every row is made of
      out += c;
      continue;
    }
    const char32_t cp = base::cp437::to_unicode(static_cast<std::uint8_t>(c));
    // ASCII, and Latin-1's upper half, are WinAnsi as they stand.
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else {
      out += '#';
    }
  }
  return out;
}

// The title as the document's info gives it: plain ASCII, for the library
// writes it as it stands.
std::string ascii(const std::string& text) {
  std::string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
  return out;
}

void on_library_error(HPDF_STATUS, HPDF_STATUS, void*) { fail(ErrorCode::DeviceIoError); }

// Pages as PDF text: one text object a page, the rows one line apart as the
// paper feeds (ShowTextNextLine), which spares the library working out each
// row's place. A sign's cells are one filled path a page.
class PdfCanvas : public printer::PageCanvas {
 public:
  PdfCanvas(HPDF_Doc pdf, HPDF_Font font) : pdf_(pdf), font_(font) {}
  void begin_page(const printer::PageSize& size, const printer::PageLayout& layout) override {
    page_ = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(page_, static_cast<HPDF_REAL>(size.width));
    HPDF_Page_SetHeight(page_, static_cast<HPDF_REAL>(size.height));
    height_ = size.height;
    layout_ = layout;
    in_text_ = false;
  }
  void draw_row(int line, std::string_view row) override {
    if (!in_text_) begin_text();
    for (; line_ + 1 < line; ++line_) HPDF_Page_MoveToNextLine(page_);
    HPDF_Page_ShowTextNextLine(page_, win_ansi(row).c_str());
    line_ = line;
  }
  void fill_boxes(const std::vector<printer::Box>& boxes) override {
    for (const printer::Box& box : boxes)
      HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(box.left), static_cast<HPDF_REAL>(height_ - box.bottom),
                          static_cast<HPDF_REAL>(box.right - box.left), static_cast<HPDF_REAL>(box.bottom - box.top));
    HPDF_Page_Fill(page_);
  }
  void end_page() override {
    if (in_text_) HPDF_Page_EndText(page_);
  }

 private:
  void begin_text() {
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font_, static_cast<HPDF_REAL>(layout_.font_size));
    HPDF_Page_SetTextLeading(page_, static_cast<HPDF_REAL>(layout_.leading));
    // A line above the first, so that the first feed reaches the first row.
    HPDF_Page_MoveTextPos(page_, static_cast<HPDF_REAL>(layout_.left),
                          static_cast<HPDF_REAL>(layout_.first_baseline + layout_.leading));
    line_ = -1;
    in_text_ = true;
  }

  HPDF_Doc pdf_;
  HPDF_Font font_;
  HPDF_Page page_ = nullptr;
  printer::PageLayout layout_;
  double height_ = 0;
  int line_ = -1;  // where the text position is
  bool in_text_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const printer::page_job::Page args = parse(argc, argv);
  const std::string job = printer::page_job::read_rows();

  HPDF_Doc pdf = HPDF_New(on_library_error, nullptr);
  if (pdf == nullptr) fail(ErrorCode::OutOfTextSpace);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_NONE);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, ascii(args.title).c_str());
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "vellomar");
  PdfCanvas canvas(pdf, HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding"));
  printer::page_job::draw_job(args, job, canvas);
  HPDF_SaveToStream(pdf);
  std::string document(HPDF_GetStreamSize(pdf), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(document.size());
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(document.data()), &size);
  document.resize(size);
  HPDF_Free(pdf);
  printer::page_job::write_document(document);
  return 0;
}
