#include "banner/band_render.hpp"

#include "banner/band_layout.hpp"
#include "errors/raise.hpp"

namespace banner {

void render_band(const std::string& chunk, const shell::BannerSettings& settings, BannerPrinter& printer) {
  const int length = static_cast<int>(chunk.size());
  const bool own_characters = settings.print_char == "CHAR";
  for (int p = 1; p <= length; ++p) {
    const int glyph = find_glyph(chunk[p - 1]);
    for (int r = 1; r <= kGlyphRows; ++r) {
      std::string row = printer.font.row(glyph, r);
      if (!own_characters) {
        for (char& cell : row)
          if (cell != ' ') cell = settings.print_char[0];
      }
      printer.cells.at(p, r) = std::move(row);
    }
  }
  for (int r = 1; r <= kGlyphRows; ++r) {
    for (int p = 1; p <= length; ++p) printer.stream.write(printer.cells.at(p, r) + "  ");
    printer.stream.write_line(" ");
  }
  printer.stream.write_line(" ");
  printer.stream.write_line(" ");
}

void print_banner(const shell::BannerSettings& settings, BannerPrinter& printer) {
  printer.stream.open();
  const std::int16_t capacity = band_capacity(settings.width);
  lay_out_bands(settings.message, capacity, settings.centered != 0,
                [&](const std::string& chunk) { errors::run_routine([&] { render_band(chunk, settings, printer); }); });
  printer.stream.write_line(" ");
  printer.stream.write_line(" ");
  printer.stream.close();
}

}  // namespace banner
