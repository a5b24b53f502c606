// SPDX-License-Identifier: MIT
#include "page_job.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/posix_io.hpp"
#include "system_paper/system_paper.hpp"

namespace printer::page_job {

namespace {

// The job's rows: at most what a job of the longest message holds, many
// times over (the longest sign at 132 columns is under 3 MB).
constexpr std::size_t kLongestInput = std::size_t{8} << 20;

// `count` numbers of at least 0, separated by commas.
bool parse_numbers(const char* text, std::vector<double>& out, std::size_t count) {
  out.clear();
  char* end = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(std::strtod(text, &end));
    // strtod leaves end at the start when it finds no number. The negated comparison turns away
    // NaN as well as negative numbers.
    if (end == text || !(out.back() >= 0)) return false;
    text = end;
    if (i + 1 < count) {
      if (*text != ',') return false;
      ++text;
    }
  }
  // Anything after the last number fails, so "595,842,1" is no pair.
  return *text == '\0';
}

}  // namespace

// _Exit ends the process at once: no destructors or atexit handlers run.
void fail(base::ErrorCode error) { std::_Exit(base::number(error)); }

bool take_option(int option, const char* value, Page& page) {
  std::vector<double> numbers;
  switch (option) {
    // Any number above 80 means 132 columns; all else, text that is no number included, means 80.
    case 'w': page.width = std::atoi(value) > 80 ? 132 : 80; return true;
    case 'p':
      // The numbers may be indexed only after parse_numbers succeeds, since a failed parse can
      // leave fewer of them. The || keeps that order.
      if (!parse_numbers(value, numbers, 2) || !sane_page_size({numbers[0], numbers[1]}))
        fail(base::ErrorCode::IllegalFunctionCall);
      page.size = {numbers[0], numbers[1]};
      return true;
    case 'm':
      if (!parse_numbers(value, numbers, 4)) fail(base::ErrorCode::IllegalFunctionCall);
      // Left, bottom, right, top: the order of the --margins argument is also that of the Margins
      // fields.
      page.margins = {numbers[0], numbers[1], numbers[2], numbers[3]};
      return true;
    case 'T': page.title = value; return true;
    case 's': page.sign = true; return true;
    case 'n':
      page.copies = std::atoi(value);
      // atoi gives 0 for text that is no number, so this range check refuses that too.
      if (page.copies < 1 || page.copies > 999) fail(base::ErrorCode::IllegalFunctionCall);
      return true;
    default: return false;
  }
}

void complete(Page& page) {
  // take_option lets through positive sizes alone, so a width of 0 means no page was given. Call
  // this after all options are read and before draw_job, which uses the size as it stands.
  if (page.size.width <= 0) page.size = system_paper();
}

std::string read_rows() { return base::read_all(STDIN_FILENO, kLongestInput); }

void draw_job(const Page& page, std::string_view rows, PageCanvas& canvas) {
  // The same rows are laid out afresh for every copy, and all copies go to the one canvas.
  for (int copy = 0; copy < page.copies; ++copy) {
    if (page.sign) {
      draw_sign_pages(rows, page.size, page.margins, page.width, canvas);
    } else {
      draw_pages(rows, page.size, page.margins, page.width, canvas);
    }
  }
}

void write_document(std::string_view bytes) {
  if (!base::write_all(STDOUT_FILENO, bytes))
    fail(errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? base::ErrorCode::DiskFull
                                                              : base::ErrorCode::DeviceIoError);
}

}  // namespace printer::page_job
