// SPDX-License-Identifier: MIT
#pragma once
// A banner on pages: the page sizes the program knows, and where the rows
// of a job go so that no band is ever cut by a page.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace printer {

// A band on paper: five rows of glyphs and two blank lines.
inline constexpr int kLinesPerBand = 7;

// Sizes in PostScript points (1/72 inch).
inline constexpr double kPointsPerInch = 72;
inline constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;

struct PageSize {
  double width = 0;
  double height = 0;
};

// ISO A4, the paper where nothing names one.
inline constexpr PageSize kA4{595.28, 841.89};

struct Margins {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
};

// The margins of a page document where no printer says otherwise: 6.35 mm
// (a quarter inch) all round, what driverless printers commonly give.
Margins default_margins();

// Points (1/72 inch) from the hundredths of a millimetre that IPP and
// libcups measure media in.
constexpr double points_from_hundredths(int hundredths_of_mm) { return hundredths_of_mm * kPointsPerInch / 2540.0; }
// The other way, to the nearest hundredth.
int hundredths_from_points(double points);

// The sizes a destination gives are used only when they make a page: both
// sides longer than nothing and no longer than 10 m.
bool sane_page_size(const PageSize& page);
// The destination's margins where they leave room on the page: none
// negative, and something to print on between them. Otherwise the default
// margins, or none where even those do not fit.
Margins margins_that_fit(const PageSize& page, const Margins& margins);

// The pages the page helpers can draw, a side in points: a PDF page from 3
// to 14400 points (200 inches, the PDF library's limits); raster pages up
// to 32767 pixels a side (the drawing library's) at their resolution.
inline constexpr double kSmallestPdfSide = 3;
inline constexpr double kLargestPdfSide = 14400;
inline constexpr int kLargestRasterPixels = 32767;
bool pdf_can_draw(const PageSize& page);
bool raster_can_draw(const PageSize& page, int dots_per_inch);
// The longest side of raster pages at the resolution, in points.
double largest_raster_side(int dots_per_inch);

// The page size of a medium: the short names "A4", "A3", "A5", "Letter",
// "Legal", "Tabloid" (in any case), and PWG self-describing names such as
// "iso_a4_210x297mm" and "na_letter_8.5x11in". Nothing for a name it does
// not know.
std::optional<PageSize> media_size(std::string_view name);

// The short names media_size() takes, in words for a message: "A4, A3, A5,
// Letter, Legal, Tabloid".
std::string short_media_names();

// A medium by its PWG self-describing name, and its size.
struct NamedMedium {
  std::string pwg_name;
  PageSize size;
};

// The PWG self-describing name of a medium: "A4" is "iso_a4_210x297mm",
// "Letter" "na_letter_8.5x11in"; a PWG name stays as it is.
std::string pwg_media_name(std::string_view name);

// Where the rows go on a page.
struct PageLayout {
  double font_size = 0;  // Courier: a character is 0.6 of it wide
  double leading = 0;    // from one row to the next
  double left = 0;       // where every row starts
  double first_baseline = 0;
  int bands_per_page = 1;  // whole bands only; at least one
};

// `columns` (80 or 132) fill the width between the margins; a line takes
// as much height as the font is large, as on a line printer (10 characters
// and 6 lines an inch at 80 columns).
PageLayout lay_out_page(const PageSize& page, const Margins& margins, int columns);

// Where a sign goes on a page: solid square cells, five across the
// printable width, each letter its glyph columns down the page as they come
// off a roll (base/sign_geometry.hpp), seven cells apart.
struct SignPageLayout {
  double cell = 0;           // a cell's side
  double left = 0;           // the cells' left edge, from the page's left edge
  double top = 0;            // the first letter's top, from the page's top edge
  int letters_per_page = 1;  // whole letters only; at least one
};

// Cells as large as the printable width allows, five across it; where the
// page is shorter than five of those, as large as its printable height
// allows, centred across. A page holds every letter that fits whole, the
// two blank cells after the last one left out.
SignPageLayout lay_out_sign_page(const PageSize& page, const Margins& margins);

// The letters of a sign's cell rows (seven a letter) on pages, in order,
// each page at most `letters_per_page` of them: the numbers of the letters
// (0 first). A blank letter (a blank between words) that would begin a
// page is dropped, so that no page is blank but the one page of a sign of
// blanks only.
std::vector<std::vector<std::size_t>> paginate_sign(const std::vector<std::string>& cell_rows, int letters_per_page);

// The job's lines (CR LF ended) in pages: each page whole bands of
// `lines_per_band` lines. The blank lines that end a job (the closing
// lines, a last band of blanks) never begin a page: they stay on the last
// page with ink, past its last band. A job of blanks only is one page.
std::vector<std::vector<std::string_view>> paginate(std::string_view job, int bands_per_page,
                                                    int lines_per_band = kLinesPerBand);

// True for a line of blanks only (or none): it draws nothing on a page.
bool only_blanks(std::string_view line);

}  // namespace printer
