// SPDX-License-Identifier: MIT
// vellomar-picture: draws one print job as a picture to look at on a
// screen, PNG or SVG, with the drawing library (cairo). The program runs it
// only for a job that asks for a picture, so that no other run loads the
// library.
//
//   vellomar-picture --width=80|132 --format=png|svg [--title=TITLE] [--sign]
//
// It reads the job's rows (CR LF ended, as a line printer gets them) from
// standard input and writes the picture to standard output: every cell of
// the paper a solid black square where it has ink, on white, with a border
// (band_picture); with --sign the rows are a sign's lines, shown as the
// sign hangs, its letters upright (sign_picture). It exits with 0, or with
// the program's error number of what failed.

#include <cairo-svg.h>
#include <cairo.h>
#include <getopt.h>

#include <cstring>
#include <string>

#include "base/error_codes.hpp"
#include "page_helpers/page_job.hpp"
#include "printer/picture.hpp"

namespace {

using base::ErrorCode;
using printer::page_job::fail;

enum class Output { Png, Svg };

struct Arguments {
  printer::page_job::Page page;
  Output output = Output::Png;
};

Arguments parse(int argc, char** argv) {
  static const option options[] = {{"width", required_argument, nullptr, 'w'},
                                   {"title", required_argument, nullptr, 'T'},
                                   {"sign", no_argument, nullptr, 's'},
                                   {"format", required_argument, nullptr, 'f'},
                                   {nullptr, 0, nullptr, 0}};
  Arguments args;
  bool format_given = false;
  int option = 0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs once, at start, with one thread
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    if (option != 'f' && printer::page_job::take_option(option, optarg, args.page)) continue;
    if (option != 'f') fail(ErrorCode::IllegalFunctionCall);
    if (std::strcmp(optarg, "png") != 0 && std::strcmp(optarg, "svg") != 0) fail(ErrorCode::IllegalFunctionCall);
    args.output = std::strcmp(optarg, "svg") == 0 ? Output::Svg : Output::Png;
    format_given = true;
  }
  if (!format_given) fail(ErrorCode::IllegalFunctionCall);
  return args;
}

cairo_status_t write_out(void* /*closure*/, const unsigned char* bytes, unsigned int length) {
  printer::page_job::write_document({reinterpret_cast<const char*>(bytes), length});
  return CAIRO_STATUS_SUCCESS;
}

// White paper, and every run of inked cells one black rectangle of one
// fill.
void draw(cairo_t* cr, const printer::PictureGrid& grid) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  constexpr int kCell = printer::kPictureCellPixels;
  constexpr int kBorder = printer::kPictureBorderCells * kCell;
  for (const printer::CellRun& run : printer::inked_runs(grid))
    cairo_rectangle(cr, kBorder + run.left * kCell, kBorder + run.row * kCell, (run.right - run.left) * kCell, kCell);
  cairo_fill(cr);
}

void check(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) fail(ErrorCode::OutOfTextSpace);
  if (status != CAIRO_STATUS_SUCCESS) fail(ErrorCode::DeviceIoError);
}

void write_png(const printer::PictureGrid& grid) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, grid.width_pixels(), grid.height_pixels());
  check(cairo_surface_status(surface));
  cairo_t* cr = cairo_create(surface);
  draw(cr, grid);
  check(cairo_status(cr));
  cairo_destroy(cr);
  check(cairo_surface_write_to_png_stream(surface, write_out, nullptr));
  cairo_surface_destroy(surface);
}

// An SVG in pixels, as large as the PNG; its rectangles are the same.
void write_svg(const printer::PictureGrid& grid) {
  cairo_surface_t* surface =
      cairo_svg_surface_create_for_stream(write_out, nullptr, grid.width_pixels(), grid.height_pixels());
  check(cairo_surface_status(surface));
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(surface);
  draw(cr, grid);
  check(cairo_status(cr));
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface));
  cairo_surface_destroy(surface);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parse(argc, argv);
  const std::string job = printer::page_job::read_rows();
  const printer::PictureGrid grid =
      args.page.sign ? printer::sign_picture(job, args.page.width) : printer::band_picture(job, args.page.width);
  if (args.output == Output::Svg) {
    write_svg(grid);
  } else {
    write_png(grid);
  }
  return 0;
}
