// SPDX-License-Identifier: MIT
#pragma once
// Turning chunks into printed bands, and the print job as a whole.

#include <functional>
#include <string>

#include "banner/glyph_font.hpp"
#include "banner/settings.hpp"
#include "base/print_sink.hpp"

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

// The printer: the glyph font and the band cells, for every print job of
// the run, written to the sink it is given (the printer stream), which
// must outlive it.
class BannerPrinter {
 public:
  // Loads the font; the sink opens for each job.
  explicit BannerPrinter(base::PrintSink& sink);

  // The print job (menu action 5), one routine level: opens the sink,
  // prints one band per chunk of the message, two closing lines of a single
  // blank, and closes the sink. A band that fails is abandoned and the
  // next chunk is printed. A job abandoned after an error closes its
  // sink, so that one passing fault does not block every later job.
  void print_banner(const BannerSettings& settings);

  // One routine level: prints a chunk of 1-18 characters as one band, five
  // rows, each cell followed by two blanks and the row by one more blank,
  // then two lines of a single blank, in one write. Drawing characters
  // become print_char unless it is "CHAR".
  void render_band(const std::string& chunk, const BannerSettings& settings);

  // Menu action 5: print_sign() when the settings ask for a sign,
  // print_banner() otherwise.
  void print(const BannerSettings& settings) {
    if (settings.sign) {
      print_sign(settings);
    } else {
      print_banner(settings);
    }
  }

  // The sign job (menu action 5 with `sign` set), one routine level: opens
  // the sink for a sign, prints each letter of sign_letters() along the
  // paper (base/sign_geometry.hpp) at the settings' width, the two closing
  // lines of a single blank, and closes the sink. A letter that fails is
  // abandoned and the next one printed; a job abandoned closes its sink.
  void print_sign(const BannerSettings& settings);

  // One routine level: prints one letter of a sign, its five glyph columns
  // and two blank ones, in one write. Every cell with ink is drawn with
  // print_char, or with the glyph's own character for "CHAR".
  void render_letter(char letter, const BannerSettings& settings);

  const GlyphFont& font() const { return font_; }

 private:
  // A print job, one routine level: opens the sink, prints the lines,
  // writes the two closing lines and closes; closes a job abandoned.
  void run_job(const BannerSettings& settings, bool sign, const std::function<void()>& print_lines);

  GlyphFont font_;
  BandCells cells_;
  std::string letter_;  // the lines of the sign's current letter
  base::PrintSink& sink_;
};

// What a print queue calls the job: the program and the start of the
// message, in UTF-8.
std::string job_title(const std::string& message);

}  // namespace banner
