// SPDX-License-Identifier: MIT
#include "banner/band_render.hpp"

#include "banner/band_layout.hpp"
#include "base/cp437.hpp"
#include "base/raise.hpp"
#include "base/text.hpp"

namespace banner {

namespace {

// Closes the sink when the job is left before its end (a resume after an
// error, the end of the program); a job that ran to its end closed it.
class CloseIfAbandoned {
 public:
  explicit CloseIfAbandoned(base::PrintSink& sink) : sink_(sink) {}
  ~CloseIfAbandoned() {
    if (sink_.is_open()) sink_.close_quietly();
  }
  CloseIfAbandoned(const CloseIfAbandoned&) = delete;
  CloseIfAbandoned& operator=(const CloseIfAbandoned&) = delete;

 private:
  base::PrintSink& sink_;
};

// A line of a single blank: the end of every row, and the lines between
// bands and after the last.
constexpr std::string_view kBlankLine = " \r\n";
constexpr std::size_t kTitleLength = 40;

}  // namespace

std::string job_title(const std::string& message) {
  std::string start = message.substr(0, kTitleLength);
  start.erase(start.find_last_not_of(base::kBlank) + 1);
  return "vellomar " + base::cp437::to_utf8(start);
}

BannerPrinter::BannerPrinter(base::PrintSink& sink) : font_(load_font()), sink_(sink) {}

void BandCells::start(std::size_t length) {
  row_length_ = 7 * length + kBlankLine.size();
  band_.assign(kGlyphRows * row_length_, base::kBlank);
  for (std::size_t r = 1; r <= kGlyphRows; ++r)
    band_.replace(r * row_length_ - kBlankLine.size(), kBlankLine.size(), kBlankLine);
  band_ += kBlankLine;
  band_ += kBlankLine;
}

void BannerPrinter::render_band(const std::string& chunk, const BannerSettings& settings) {
  base::run_routine([&] {
    const bool own_characters = settings.print_char == "CHAR";
    const char drawing = settings.print_char[0];
    // The band goes to the sink in one write: a printer or spooler gets
    // it in one piece, not one system call per cell.
    cells_.start(chunk.size());
    for (std::size_t p = 1; p <= chunk.size(); ++p) {
      const int glyph = find_glyph(chunk[p - 1]);
      for (int r = 1; r <= kGlyphRows; ++r) {
        const std::string_view picture = font_.row(glyph, r);
        char* cell = cells_.cell(p, r);
        for (std::size_t k = 0; k < kGlyphWidth; ++k)
          cell[k] = own_characters || picture[k] == base::kBlank ? picture[k] : drawing;
      }
    }
    sink_.write(cells_.bytes());
  });
}

void BannerPrinter::run_job(const BannerSettings& settings, bool sign, const std::function<void()>& print_lines) {
  base::run_routine([&] {
    sink_.open({job_title(settings.message), settings.width, sign});
    const CloseIfAbandoned guard(sink_);
    print_lines();
    sink_.write(std::string(kBlankLine) + std::string(kBlankLine));
    sink_.close();
  });
}

void BannerPrinter::print_banner(const BannerSettings& settings) {
  run_job(settings, false, [&] {
    lay_out_bands(settings.message, band_capacity(settings.width), settings.centered != 0,
                  [&](const std::string& chunk) { render_band(chunk, settings); });
  });
}

}  // namespace banner
