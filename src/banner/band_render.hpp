#pragma once
// Turning chunks into printed bands, and the print job as a whole.

#include <array>
#include <string>

#include "banner/glyph_font.hpp"
#include "banner/print_stream.hpp"
#include "shell/settings.hpp"

namespace banner {

// The finished glyph rows of the current band: entry (p, r) is row r (1-5)
// of the character at position p (1-18) of the chunk. Entries beyond the
// chunk keep older values, and nothing reads them.
struct BandCells {
  std::array<std::array<std::string, 6>, 21> cells;
  std::string& at(int position, int row) { return cells[position][row]; }
};

// Everything a print job works with.
struct BannerPrinter {
  explicit BannerPrinter(std::string stream_name = "LPT1.DOS") : stream(std::move(stream_name)) {}
  GlyphFont font;
  BandCells cells;
  PrintStream stream;
};

// Prints one chunk of 1-18 characters as one band: five rows, each cell
// followed by two blanks and the row by one more blank, then two lines of a
// single blank. Drawing characters become print_char unless it is "CHAR".
void render_band(const std::string& chunk, const shell::BannerSettings& settings, BannerPrinter& printer);

// The print job: opens the stream, prints one band per chunk of the
// message, two closing lines of a single blank, and closes the stream.
// A band that fails is abandoned and the next chunk is printed.
void print_banner(const shell::BannerSettings& settings, BannerPrinter& printer);

}  // namespace banner
