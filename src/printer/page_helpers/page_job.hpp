// SPDX-License-Identifier: MIT
#pragma once
// What the page helpers (vellomar-pdf, vellomar-raster, vellomar-picture)
// share: the arguments that say what page a job goes on, the system's
// paper, the job's rows on standard input and the document on standard
// output. Private to the helpers.
//
//   --width=80|132 [--page=WIDTH,HEIGHT] --margins=L,B,R,T --title=TITLE [--sign]
//   [--copies=N]
//
// WIDTH, HEIGHT and the margins are in points. Without --page the page is
// the system's paper, as libpaper knows it. --sign: the rows are a sign's
// lines, not bands. --copies: the pages N times over, each copy whole
// before the next (collated), for a printer that makes no copies itself.
// vellomar-picture, which draws no page, takes --width, --title and --sign
// of these.

#include <string>
#include <string_view>

#include "base/error_codes.hpp"
#include "printer/page_drawing.hpp"
#include "printer/page_layout.hpp"

namespace printer::page_job {

struct Page {
  int width = 80;  // columns
  PageSize size;   // none given: the system's paper
  Margins margins;
  std::string title = "vellomar";
  bool sign = false;
  int copies = 1;
};

// Ends the helper with the program's error number.
[[noreturn]] void fail(base::ErrorCode error);

// Takes one of the shared options (getopt_long's `option`: 'w' width, 'p'
// page, 'm' margins, 'T' title, 's' sign, 'n' copies, and its value) into the page;
// false for an option that is not one of them. A value that makes no page fails the
// helper (IllegalFunctionCall).
bool take_option(int option, const char* value, Page& page);
// Once the options are read: the system's paper where no page was given.
void complete(Page& page);

// The job's rows, from standard input.
std::string read_rows();
// Draws the rows on the page's pages: bands (draw_pages) or a sign
// (draw_sign_pages), once for each copy.
void draw_job(const Page& page, std::string_view rows, PageCanvas& canvas);
// Writes the document to standard output; a disk or device that takes no
// more fails the helper (DiskFull, DeviceIoError).
void write_document(std::string_view bytes);

}  // namespace printer::page_job
