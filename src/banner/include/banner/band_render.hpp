#pragma once
// Turning chunks into printed bands, and the print job as a whole.

#include <array>
#include <string>

#include "banner/glyph_font.hpp"
#include "banner/print_stream.hpp"
#include "banner/settings.hpp"
#include "console/program_end.hpp"

namespace banner {

// The finished glyph rows of the current band: entry (p, r) is row r (1-5)
// of the character at position p (1-18) of the chunk. Entries beyond the
// chunk keep older values, and nothing reads them.
struct BandCells {
  std::array<std::array<std::string, 6>, 21> cells;
  std::string& at(int position, int row) { return cells[position][row]; }
};

// The printer: the glyph font, the band cells and the printer stream, for
// every print job of the run.
class BannerPrinter : public console::HeldOutput {
 public:
  // Loads the font; the stream opens on the destination for each job.
  explicit BannerPrinter(Destination destination = {});

  // Makes the end of the program close a job that is still open, and lets
  // a device that keeps refusing bytes give way to a request to end.
  void watch_program_end(console::ProgramEnd& end);

  // The print job (menu action 5), one routine level: opens the stream,
  // prints one band per chunk of the message, two closing lines of a single
  // blank, and closes the stream. A band that fails is abandoned and the
  // next chunk is printed. A job abandoned after an error closes its
  // stream, so that one passing fault does not block every later job.
  void print_banner(const BannerSettings& settings);

  // One routine level: prints a chunk of 1-18 characters as one band, five
  // rows, each cell followed by two blanks and the row by one more blank,
  // then two lines of a single blank, in one write. Drawing characters
  // become print_char unless it is "CHAR".
  void render_band(const std::string& chunk, const BannerSettings& settings);

  PrintStream& stream() { return stream_; }
  const GlyphFont& font() const { return font_; }
  const BandCells& cells() const { return cells_; }

  void close_at_end() noexcept override { stream_.close_quietly(); }

 private:
  GlyphFont font_;
  BandCells cells_;
  PrintStream stream_;
};

// What a print queue calls the job: the program and the start of the
// message, in UTF-8.
std::string job_title(const std::string& message);

}  // namespace banner
