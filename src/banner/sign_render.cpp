// SPDX-License-Identifier: MIT
#include "banner/band_layout.hpp"
#include "banner/band_render.hpp"
#include "base/raise.hpp"
#include "base/sign_geometry.hpp"
#include "base/text.hpp"

namespace banner {

void BannerPrinter::print_sign(const BannerSettings& settings) {
  run_job(settings, true, [&] {
    for (const char letter : sign_letters(settings.message)) render_letter(letter, settings);
  });
}

void BannerPrinter::render_letter(char letter, const BannerSettings& settings) {
  // A resumed error, such as a failed write, abandons this letter only: run_routine returns false,
  // which is ignored, and print_sign goes on with the next letter.
  base::run_routine([&] {
    const base::SignGeometry geometry = base::sign_geometry(settings.width);
    const bool own_characters = settings.print_char == "CHAR";
    const char drawing = settings.print_char[0];
    const int glyph = find_glyph(letter);
    // The member buffer is emptied first, or the previous letter's lines would be written again.
    letter_.clear();
    std::string cells(base::kSignCellsAcross, base::kBlank);
    for (int column = 0; column < base::kSignRowsPerLetter; ++column) {
      for (int across = 0; across < base::kSignCellsAcross; ++across) {
        char cell = base::kBlank;
        // Glyph rows count from 1 and run right to left across the paper: across 0 reads row 5,
        // across 4 reads row 1. Columns past the glyph's width stay blank and space the letters.
        if (column < kGlyphWidth) cell = font_.row(glyph, base::sign_glyph_row(across))[column];
        if (!own_characters && cell != base::kBlank) cell = drawing;
        cells[static_cast<std::size_t>(across)] = cell;
      }
      base::append_sign_lines(letter_, cells, geometry);
    }
    // The letter goes to the sink in one write, as a band does.
    sink_.write(letter_);
  });
}

}  // namespace banner
