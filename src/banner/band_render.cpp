#include "banner/band_render.hpp"

#include <cstring>

#include "banner/band_layout.hpp"
#include "console/cp437.hpp"
#include "console/text.hpp"
#include "errors/raise.hpp"

namespace banner {

namespace {

// Closes the stream when the job is left before its end (a resume after an
// error, the end of the program); a job that ran to its end closed it.
class CloseIfAbandoned {
 public:
  explicit CloseIfAbandoned(PrintStream& stream) : stream_(stream) {}
  ~CloseIfAbandoned() {
    if (stream_.is_open()) stream_.close_quietly();
  }
  CloseIfAbandoned(const CloseIfAbandoned&) = delete;
  CloseIfAbandoned& operator=(const CloseIfAbandoned&) = delete;

 private:
  PrintStream& stream_;
};

// A line of a single blank: the end of every row, and the lines between
// bands and after the last.
constexpr std::string_view kBlankLine = " \r\n";
constexpr std::size_t kTitleLength = 40;

}  // namespace

std::string job_title(const std::string& message) {
  std::string start = message.substr(0, kTitleLength);
  start.erase(start.find_last_not_of(console::kBlank) + 1);
  return "vellomar " + console::cp437::to_utf8(start);
}

BannerPrinter::BannerPrinter(Destination destination) : font_(load_font()), stream_(std::move(destination)) {}

void BannerPrinter::watch_program_end(console::ProgramEnd& end) {
  end.close_at_end(*this);
  stream_.set_while_waiting([&end] { end.end_if_asked(); });
}

void BannerPrinter::render_band(const std::string& chunk, const BannerSettings& settings) {
  errors::run_routine([&] {
    const bool own_characters = settings.print_char == "CHAR";
    const char drawing = settings.print_char[0];
    // The band goes to the stream in one write: a printer or spooler gets
    // it in one piece, not one system call per cell. Each row is the cells,
    // each with two blanks behind it, then a line of a single blank's end;
    // each cell is written into its place in the band as it is made.
    const std::size_t length = chunk.size();
    const std::size_t row_length = 7 * length + kBlankLine.size();
    std::string band(kGlyphRows * row_length + 2 * kBlankLine.size(), console::kBlank);
    for (std::size_t p = 1; p <= length; ++p) {
      const int glyph = find_glyph(chunk[p - 1]);
      for (int r = 1; r <= kGlyphRows; ++r) {
        const char* picture = font_.row(glyph, r).data();
        std::string& cell = cells_.at(static_cast<int>(p), r);
        cell.resize(kGlyphWidth);
        for (std::size_t k = 0; k < kGlyphWidth; ++k)
          cell[k] = own_characters || picture[k] == console::kBlank ? picture[k] : drawing;
        std::memcpy(band.data() + static_cast<std::size_t>(r - 1) * row_length + 7 * (p - 1), cell.data(), kGlyphWidth);
      }
    }
    for (int r = 1; r <= kGlyphRows; ++r)
      std::memcpy(band.data() + r * row_length - kBlankLine.size(), kBlankLine.data(), kBlankLine.size());
    char* closing = band.data() + kGlyphRows * row_length;
    std::memcpy(closing, kBlankLine.data(), kBlankLine.size());
    std::memcpy(closing + kBlankLine.size(), kBlankLine.data(), kBlankLine.size());
    stream_.write(band);
  });
}

void BannerPrinter::print_banner(const BannerSettings& settings) {
  errors::run_routine([&] {
    stream_.open({job_title(settings.message), settings.width});
    const CloseIfAbandoned guard(stream_);
    const std::int16_t capacity = band_capacity(settings.width);
    lay_out_bands(settings.message, capacity, settings.centered != 0,
                  [&](const std::string& chunk) { render_band(chunk, settings); });
    stream_.write(std::string(kBlankLine) + std::string(kBlankLine));
    stream_.close();
  });
}

}  // namespace banner
