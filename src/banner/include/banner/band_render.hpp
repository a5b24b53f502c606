#pragma once
// Turning chunks into printed bands, and the print job as a whole.

#include <string>

#include "banner/glyph_font.hpp"
#include "banner/settings.hpp"
#include "base/program_end.hpp"
#include "printer/print_stream.hpp"

namespace banner {

// The current band as it goes to the printer: five rows, each the chunk's
// cells with two blanks behind each and one more blank and CR LF at the
// end, then two lines of a single blank. Cell (p, r), the finished glyph
// row r (1-5) of the character at position p (1-18) of the chunk, is made
// in its place in the band.
class BandCells {
 public:
  // Blanks the band for a chunk of `length` characters.
  void start(std::size_t length);
  // The 5 characters of cell (p, r).
  char* cell(std::size_t position, int row) {
    return band_.data() + static_cast<std::size_t>(row - 1) * row_length_ + 7 * (position - 1);
  }
  const std::string& bytes() const { return band_; }

 private:
  std::string band_;
  std::size_t row_length_ = 0;
};

// The printer: the glyph font, the band cells and the printer stream, for
// every print job of the run.
class BannerPrinter : public base::HeldOutput {
 public:
  // Loads the font; the stream opens on the destination for each job.
  explicit BannerPrinter(printer::Destination destination = {});

  // Makes the end of the program close a job that is still open, and lets
  // a device that keeps refusing bytes give way to a request to end.
  void watch_program_end(base::ProgramEnd& end);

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

  printer::PrintStream& stream() { return stream_; }
  const GlyphFont& font() const { return font_; }

  void close_at_end() noexcept override { stream_.close_quietly(); }
  std::string failure_note() const override { return stream_.failure_note(); }
  bool reader_gone() const override { return stream_.reader_gone(); }

 private:
  GlyphFont font_;
  BandCells cells_;
  printer::PrintStream stream_;
};

// What a print queue calls the job: the program and the start of the
// message, in UTF-8.
std::string job_title(const std::string& message);

}  // namespace banner
