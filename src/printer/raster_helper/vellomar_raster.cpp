// SPDX-License-Identifier: MIT
// vellomar-raster: draws the pages of one print job as pixels, for a
// printer that takes no PDF: PWG raster (what IPP Everywhere printers take),
// or JPEG pages. The same page drawing as the PDF's (draw_pages): the same
// medium, margins, bands per page and columns that fill the width. It is
// the only part of the program that loads the drawing library (cairo) and
// the fonts (fontconfig), so that only a raster job pays for them.
//
//   vellomar-raster --width=80|132 [--page=WIDTH,HEIGHT] --margins=L,B,R,T
//                   --title=TITLE [--sign] [--copies=N] [--format=pwg|jpeg] [--resolution=DPI]
//                   [--type=black_1|sgray_8|srgb_8]
//
// It reads the job's rows (CR LF ended) from standard input and writes to
// standard output a PWG raster stream of every page, or, for JPEG, each page
// as a frame: a 4-byte little-endian length and that many bytes of JPEG.
// Without --page the page is the system's paper (libpaper). It exits with
// 0, or with the program's error number of what failed.

#include <cairo-ft.h>
#include <cairo.h>
#include <cups/raster.h>
#include <fontconfig/fontconfig.h>
#include <getopt.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "base/error_codes.hpp"
#include "base/posix_io.hpp"
#include "page_helpers/page_job.hpp"
#include "printer/frames.hpp"
#include "printer/page_drawing.hpp"
#include "printer/page_layout.hpp"
#include "printer/pwg_packing.hpp"

namespace {

using base::ErrorCode;

// The font the rows are drawn in: Courier, as the PDF's, which fontconfig's
// metric aliases give as a font of the same widths where Courier itself is
// not installed (Liberation Mono, which the package recommends, Nimbus Mono
// PS), else the system's fixed-pitch font. Its advance is measured, so the
// columns land where the PDF's do whichever it is.
constexpr const char* kFontFamily = "Courier";
constexpr int kJpegQuality = 90;
constexpr int kLowestResolution = 72;
constexpr int kHighestResolution = 1200;

enum class Output { Pwg, Jpeg };

using printer::page_job::fail;
using printer::page_job::write_document;

struct Arguments {
  printer::page_job::Page page;
  Output output = Output::Pwg;
  int resolution = 300;
  std::string type = "sgray_8";
};

Arguments parse(int argc, char** argv) {
  static const option options[] = {
      {"width", required_argument, nullptr, 'w'},   {"page", required_argument, nullptr, 'p'},
      {"margins", required_argument, nullptr, 'm'}, {"title", required_argument, nullptr, 'T'},
      {"format", required_argument, nullptr, 'f'},  {"resolution", required_argument, nullptr, 'r'},
      {"type", required_argument, nullptr, 't'},    {"sign", no_argument, nullptr, 's'},
      {"copies", required_argument, nullptr, 'n'},  {nullptr, 0, nullptr, 0}};
  Arguments args;
  int option = 0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs once, at start, with one thread
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    if (printer::page_job::take_option(option, optarg, args.page)) continue;
    switch (option) {
      case 'f':
        if (std::strcmp(optarg, "pwg") != 0 && std::strcmp(optarg, "jpeg") != 0) fail(ErrorCode::IllegalFunctionCall);
        args.output = std::strcmp(optarg, "jpeg") == 0 ? Output::Jpeg : Output::Pwg;
        break;
      case 'r':
        args.resolution = std::atoi(optarg);
        if (args.resolution < kLowestResolution || args.resolution > kHighestResolution)
          fail(ErrorCode::IllegalFunctionCall);
        break;
      case 't':
        args.type = optarg;
        if (args.type != "black_1" && args.type != "sgray_8" && args.type != "srgb_8")
          fail(ErrorCode::IllegalFunctionCall);
        break;
      default: fail(ErrorCode::IllegalFunctionCall);
    }
  }
  printer::page_job::complete(args.page);
  return args;
}

// Says in words that no font can draw the rows, and fails: the program
// shows the words with the error.
[[noreturn]] void fail_without_font() {
  base::write_all(STDERR_FILENO,
                  "no fixed-pitch font to draw with: fontconfig has none for Courier or monospace "
                  "(fonts-liberation2 has one)\n");
  fail(ErrorCode::DeviceUnavailable);
}

// Whether the font matched is fixed-pitch by its own account: a match
// carries the spacing asked for even where the font has none, so the font
// itself is looked up by its file.
bool fixed_pitch(FcPattern* match) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return false;
  FcPattern* by_file = FcPatternCreate();
  FcPatternAddString(by_file, FC_FILE, file);
  FcObjectSet* wanted = FcObjectSetBuild(FC_SPACING, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, by_file, wanted);
  FcObjectSetDestroy(wanted);
  FcPatternDestroy(by_file);
  bool fixed = false;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO)
      fixed = true;
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  return fixed;
}

// The font through fontconfig: Courier or a font of its widths, else the
// system's "monospace"; one that is not fixed-pitch would not keep the
// columns, and counts as none.
cairo_font_face_t* find_font() {
  if (FcInit() == FcFalse) fail_without_font();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr || !fixed_pitch(match)) {
    if (match != nullptr) FcPatternDestroy(match);
    fail_without_font();
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

// A page's pixels: the ink of every row, as an 8-bit coverage (0 paper,
// 255 ink) that each output turns into its own pixels.
class PixelCanvas : public printer::PageCanvas {
 public:
  PixelCanvas(int width_px, int height_px, double dots_per_point, cairo_font_face_t* face)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, width_px, height_px)),
        cr_(cairo_create(surface_)),
        scale_(dots_per_point),
        face_(face) {
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) fail(ErrorCode::OutOfTextSpace);
  }
  ~PixelCanvas() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;

  // Called with each page once it is drawn.
  std::function<void(const PixelCanvas&)> on_page;

  void begin_page(const printer::PageSize& page, const printer::PageLayout& layout) override {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr_);
    cairo_restore(cr_);
    page_height_ = page.height;
    layout_ = layout;
    // A sign's page has no rows: its cells are laid over the page.
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    if (layout.font_size <= 0) return;
    cairo_set_font_face(cr_, face_);
    // Advances as the font has them, not rounded to whole pixels, so that
    // the columns stay where the layout puts them.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    // The font so large that one character is as wide as a column.
    constexpr double kMeasuringSize = 100;
    cairo_set_font_size(cr_, kMeasuringSize);
    cairo_text_extents_t one{};
    cairo_text_extents(cr_, "M", &one);
    const double advance = one.x_advance > 0 ? one.x_advance / kMeasuringSize : 0.6;
    cairo_set_font_size(cr_, layout.font_size * 0.6 / advance * scale_);
    // The characters of a fixed-pitch font stand side by side on a clear
    // page: adding their ink is laying them over each other (OVER) but for
    // the odd pixel two edges share, and pixman adds eight bits of
    // coverage far faster than it lays them over.
    cairo_set_operator(cr_, CAIRO_OPERATOR_ADD);
  }
  void draw_row(int line, std::string_view row) override {
    const double baseline_from_top = page_height_ - layout_.first_baseline + line * layout_.leading;
    cairo_move_to(cr_, layout_.left * scale_, baseline_from_top * scale_);
    cairo_show_text(cr_, base::cp437::to_utf8(row).c_str());
  }
  void fill_boxes(const std::vector<printer::Box>& boxes) override {
    for (const printer::Box& box : boxes)
      cairo_rectangle(cr_, box.left * scale_, box.top * scale_, (box.right - box.left) * scale_,
                      (box.bottom - box.top) * scale_);
    cairo_fill(cr_);
  }
  void end_page() override {
    cairo_surface_flush(surface_);
    if (on_page) on_page(*this);
  }

  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // The coverage of line y of the pixels, `width()` bytes.
  const unsigned char* row(int y) const {
    return cairo_image_surface_get_data(surface_) +
           static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  double scale_;
  cairo_font_face_t* face_;
  double page_height_ = 0;
  printer::PageLayout layout_;
};

// The document goes out in writes of at least this much, not a line at a
// time.
constexpr std::size_t kWriteSize = std::size_t{1} << 20;

// A line of coverage as black_1's pixels: a bit a pixel, the first the
// highest, set for ink.
void bits_of(const unsigned char* coverage, int width, std::vector<unsigned char>& out) {
  std::fill(out.begin(), out.end(), 0);
  for (int x = 0; x < width; ++x)
    if (coverage[x] >= 128) out[static_cast<std::size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// A line of coverage as lightness: 0 ink, 255 paper.
void lightness_of(const unsigned char* coverage, int width, std::vector<unsigned char>& out) {
  out.resize(static_cast<std::size_t>(width));
  for (std::size_t x = 0; x < out.size(); ++x) out[x] = static_cast<unsigned char>(255 - coverage[x]);
}

ssize_t append_raster(void* context, unsigned char* bytes, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

// Every page as PWG raster: one header a page, as libcups makes it for the
// medium, the colour type and the resolution; the lines packed as they come
// (printer::PwgPacker), the lightness straight from the ink's coverage.
void write_pwg(const Arguments& args, const std::string& job, cairo_font_face_t* face) {
  pwg_media_t* media = pwgMediaForSize(printer::hundredths_from_points(args.page.size.width),
                                       printer::hundredths_from_points(args.page.size.height));
  if (media == nullptr) fail(ErrorCode::IllegalFunctionCall);
  cups_page_header2_t header{};
  if (cupsRasterInitPWGHeader(&header, media, args.type.c_str(), args.resolution, args.resolution, "one-sided",
                              nullptr) == 0)
    fail(ErrorCode::IllegalFunctionCall);
  std::string out;
  out.reserve(2 * kWriteSize);
  cups_raster_t* raster = cupsRasterOpenIO(append_raster, &out, CUPS_RASTER_WRITE_PWG);
  if (raster == nullptr) fail(ErrorCode::DeviceIoError);
  PixelCanvas canvas(static_cast<int>(header.cupsWidth), static_cast<int>(header.cupsHeight),
                     args.resolution / printer::kPointsPerInch, face);
  const bool bits = args.type == "black_1";
  const std::size_t bytes_per_pixel = args.type == "srgb_8" ? 3 : 1;
  std::vector<unsigned char> bit_line(bits ? header.cupsBytesPerLine : 0);
  canvas.on_page = [&](const PixelCanvas& page) {
    if (cupsRasterWriteHeader2(raster, &header) == 0) fail(ErrorCode::DeviceIoError);
    const int width = page.width();
    printer::PwgPacker packer(bits ? bit_line.size() : static_cast<std::size_t>(width), bytes_per_pixel, !bits, out);
    for (int y = 0; y < page.height(); ++y) {
      if (bits) {
        // A line that repeats the one above has its bits already.
        if (y == 0 || std::memcmp(page.row(y), page.row(y - 1), static_cast<std::size_t>(width)) != 0)
          bits_of(page.row(y), width, bit_line);
        packer.add_line(bit_line.data());
      } else {
        packer.add_line(page.row(y));
      }
      if (out.size() >= kWriteSize) {
        write_document(out);
        out.clear();
      }
    }
    packer.finish_page();
  };
  printer::page_job::draw_job(args.page, job, canvas);
  cupsRasterClose(raster);
  write_document(out);
}

// Every page as a JPEG of its own, in grey, framed by its length.
void write_jpeg_pages(const Arguments& args, const std::string& job, cairo_font_face_t* face) {
  const double scale = args.resolution / printer::kPointsPerInch;
  PixelCanvas canvas(static_cast<int>(std::lround(args.page.size.width * scale)),
                     static_cast<int>(std::lround(args.page.size.height * scale)), scale, face);
  std::vector<unsigned char> line;
  canvas.on_page = [&](const PixelCanvas& page) {
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    errors.error_exit = [](j_common_ptr) { fail(ErrorCode::DeviceIoError); };
    jpeg_create_compress(&jpeg);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &bytes, &size);
    jpeg.image_width = static_cast<JDIMENSION>(page.width());
    jpeg.image_height = static_cast<JDIMENSION>(page.height());
    jpeg.input_components = 1;
    jpeg.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, kJpegQuality, TRUE);
    jpeg.density_unit = 1;  // dots an inch
    jpeg.X_density = static_cast<UINT16>(args.resolution);
    jpeg.Y_density = static_cast<UINT16>(args.resolution);
    jpeg_start_compress(&jpeg, TRUE);
    for (int y = 0; y < page.height(); ++y) {
      lightness_of(page.row(y), page.width(), line);
      JSAMPROW rows[1] = {line.data()};
      jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    unsigned char head[printer::kFrameHeader];
    printer::put_frame_length(static_cast<std::uint32_t>(size), head);
    write_document({reinterpret_cast<const char*>(head), sizeof head});
    write_document({reinterpret_cast<const char*>(bytes), size});
    std::free(bytes);
  };
  printer::page_job::draw_job(args.page, job, canvas);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parse(argc, argv);
  const std::string job = printer::page_job::read_rows();
  cairo_font_face_t* face = find_font();
  if (args.output == Output::Jpeg) {
    write_jpeg_pages(args, job, face);
  } else {
    write_pwg(args, job, face);
  }
  cairo_font_face_destroy(face);
  return 0;
}
