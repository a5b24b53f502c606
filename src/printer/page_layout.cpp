// SPDX-License-Identifier: MIT
#include "printer/page_layout.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "base/posix_io.hpp"
#include "base/sign_geometry.hpp"

namespace printer {

namespace {

// Courier is fixed-pitch: every character is 600/1000 of the font size.
constexpr double kCourierAdvance = 0.6;

struct NamedSize {
  std::string_view name;
  std::string_view pwg_name;
  PageSize size;
};
constexpr std::array<NamedSize, 6> kShortNames = {{
    {"a4", "iso_a4_210x297mm", kA4},
    {"a3", "iso_a3_297x420mm", {841.89, 1190.55}},
    {"a5", "iso_a5_148x210mm", {419.53, 595.28}},
    {"letter", "na_letter_8.5x11in", {612, 792}},
    {"legal", "na_legal_8.5x14in", {612, 1008}},
    {"tabloid", "na_ledger_11x17in", {792, 1224}},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
  return value;
}

// "..._WxHmm" or "..._WxHin", the size at the end of a PWG name.
std::optional<PageSize> pwg_size(std::string_view name) {
  const auto underscore = name.rfind('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  std::string_view dimensions = name.substr(underscore + 1);
  double unit = 0;
  if (dimensions.size() > 2 && dimensions.substr(dimensions.size() - 2) == "mm") unit = kPointsPerMillimetre;
  if (dimensions.size() > 2 && dimensions.substr(dimensions.size() - 2) == "in") unit = kPointsPerInch;
  if (unit == 0) return std::nullopt;
  dimensions.remove_suffix(2);
  const auto x = dimensions.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = number(dimensions.substr(0, x));
  const auto height = number(dimensions.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return PageSize{*width * unit, *height * unit};
}

}  // namespace

std::optional<PageSize> media_size(std::string_view name) {
  const std::string key = lower(name);
  for (const NamedSize& known : kShortNames)
    if (key == known.name) return known.size;
  return pwg_size(key);
}

bool pdf_can_draw(const PageSize& page) {
  const auto fits = [](double side) { return side >= kSmallestPdfSide && side <= kLargestPdfSide; };
  return fits(page.width) && fits(page.height);
}

double largest_raster_side(int dots_per_inch) { return kLargestRasterPixels * kPointsPerInch / dots_per_inch; }

bool raster_can_draw(const PageSize& page, int dots_per_inch) {
  // A pixel at least, each way.
  const double smallest = kPointsPerInch / dots_per_inch;
  const auto fits = [&](double side) { return side >= smallest && side <= largest_raster_side(dots_per_inch); };
  return fits(page.width) && fits(page.height);
}

Margins default_margins() { return {18, 18, 18, 18}; }

// Rounded half away from zero, as lround does, by a conversion: the program
// needs nothing else of the maths library, and so does not link it.
int hundredths_from_points(double points) {
  const double hundredths = points * 2540.0 / kPointsPerInch;
  return static_cast<int>(hundredths < 0 ? hundredths - 0.5 : hundredths + 0.5);
}

bool sane_page_size(const PageSize& page) {
  constexpr double kLongest = 10000 * kPointsPerMillimetre;
  return page.width > 0 && page.height > 0 && page.width <= kLongest && page.height <= kLongest;
}

Margins margins_that_fit(const PageSize& page, const Margins& margins) {
  const auto fit = [&page](const Margins& m) {
    return m.left >= 0 && m.right >= 0 && m.top >= 0 && m.bottom >= 0 && m.left + m.right < page.width &&
           m.top + m.bottom < page.height;
  };
  if (fit(margins)) return margins;
  if (fit(default_margins())) return default_margins();
  return {};
}

std::string short_media_names() {
  // As they are written, not as they are matched.
  constexpr std::array<std::string_view, 6> kWritten = {"A4", "A3", "A5", "Letter", "Legal", "Tabloid"};
  static_assert(kWritten.size() == kShortNames.size());
  std::string names;
  for (const std::string_view name : kWritten) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

std::string pwg_media_name(std::string_view name) {
  std::string key = lower(name);
  for (const NamedSize& known : kShortNames)
    if (key == known.name) return std::string(known.pwg_name);
  return key;
}

PageLayout lay_out_page(const PageSize& page, const Margins& margins, int columns) {
  PageLayout layout;
  const double width = std::max(1.0, page.width - margins.left - margins.right);
  const double height = std::max(1.0, page.height - margins.top - margins.bottom);
  layout.font_size = width / (kCourierAdvance * std::max(columns, 1));
  layout.leading = layout.font_size;
  layout.left = margins.left;
  // The first row's baseline: one line below the top margin, less the
  // part of the line below Courier's baseline (about a fifth of it).
  layout.first_baseline = page.height - margins.top - layout.leading * 0.8;
  // Both are positive: the conversion is the floor.
  const int lines = static_cast<int>(height / layout.leading);
  layout.bands_per_page = std::max(1, lines / kLinesPerBand);
  return layout;
}

SignPageLayout lay_out_sign_page(const PageSize& page, const Margins& margins) {
  SignPageLayout layout;
  const double width = std::max(1.0, page.width - margins.left - margins.right);
  const double height = std::max(1.0, page.height - margins.top - margins.bottom);
  layout.cell = std::min(width, height) / base::kSignCellsAcross;
  layout.left = margins.left + (width - base::kSignCellsAcross * layout.cell) / 2;
  layout.top = margins.top;
  // n letters take 7n - 2 cells: the last one's two blank columns may fall
  // off the page. A hair of room is forgiven, for the sizes are rounded.
  constexpr double kRounding = 1e-6;
  const double cells_down = height / layout.cell + kRounding;
  // Positive: the conversion is the floor.
  const int whole = static_cast<int>((cells_down + 2) / base::kSignRowsPerLetter);
  layout.letters_per_page = std::max(1, whole);
  return layout;
}

std::vector<std::vector<std::size_t>> paginate_sign(const std::vector<std::string>& cell_rows, int letters_per_page) {
  constexpr auto kRows = static_cast<std::size_t>(base::kSignRowsPerLetter);
  const auto per_page = static_cast<std::size_t>(std::max(1, letters_per_page));
  const std::size_t letters = cell_rows.size() / kRows;
  const auto blank = [&cell_rows](std::size_t letter) {
    for (std::size_t r = 0; r < kRows; ++r)
      if (!only_blanks(cell_rows[letter * kRows + r])) return false;
    return true;
  };
  std::vector<std::vector<std::size_t>> pages;
  for (std::size_t letter = 0; letter < letters; ++letter) {
    const bool page_full = pages.empty() || pages.back().size() == per_page;
    if (page_full && blank(letter)) continue;
    if (page_full) pages.emplace_back();
    pages.back().push_back(letter);
  }
  if (pages.empty()) pages.emplace_back();
  return pages;
}

bool only_blanks(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

std::vector<std::vector<std::string_view>> paginate(std::string_view job, int bands_per_page, int lines_per_band) {
  std::vector<std::string_view> lines;
  while (!job.empty()) {
    const auto end = job.find("\r\n");
    lines.push_back(job.substr(0, end));
    job.remove_prefix(end == std::string_view::npos ? job.size() : end + 2);
  }
  // The blank lines at the end (a last band of blanks, the job's two
  // closing lines) draw nothing: where they would begin a page, they stay
  // on the last page that has ink, so that no sheet comes out blank.
  std::size_t inked = lines.size();
  while (inked > 0 && only_blanks(lines[inked - 1])) --inked;
  const std::size_t per_page = static_cast<std::size_t>(std::max(1, bands_per_page) * std::max(1, lines_per_band));
  std::vector<std::vector<std::string_view>> pages;
  for (std::size_t at = 0; at < lines.size(); at += per_page) {
    const bool blank_rest = at > 0 && at >= inked;
    const auto end = std::min(lines.size(), at + per_page);
    if (blank_rest) {
      pages.back().insert(pages.back().end(), lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end());
      break;
    }
    pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(at),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return pages;
}

}  // namespace printer
