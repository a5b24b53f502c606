// SPDX-License-Identifier: MIT
#pragma once
// Pages as grey pixels, to read drawings back: a PDF rendered by poppler's
// pdftoppm, one page after the other.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

struct GreyPage {
  int width = 0;
  int height = 0;
  double dots_per_point = 1;        // pixels a PostScript point
  std::vector<unsigned char> grey;  // row after row, 0 black to 255 white
  bool ink(int x, int y) const {
    return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 128;
  }
};

// A binary PGM (P5, 8 bits) as pdftoppm -gray writes it; no pixels when it
// is not one.
inline GreyPage read_pgm(const std::string& file, double dots_per_point) {
  GreyPage page;
  page.dots_per_point = dots_per_point;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return page;
  int maximum = 0;
  if (std::fscanf(f, "P5 %d %d %d", &page.width, &page.height, &maximum) == 3 && maximum == 255 &&
      std::fgetc(f) != EOF) {
    page.grey.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height));
    if (std::fread(page.grey.data(), 1, page.grey.size(), f) != page.grey.size()) page.grey.clear();
  }
  std::fclose(f);
  if (page.grey.empty()) page.width = page.height = 0;
  return page;
}

// Every page of the PDF rendered at `dpi`, in grey, in order.
inline std::vector<GreyPage> render_pdf(const std::string& pdf, int dpi) {
  TempDir dir;
  {
    FILE* f = std::fopen((dir / "document.pdf").c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  std::vector<GreyPage> pages;
  const std::string command = "pdftoppm -gray -r " + std::to_string(dpi) + " '" + (dir / "document.pdf") + "' '" +
                              (dir / "page") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return pages;
  // pdftoppm numbers the pages with as many digits as the last needs.
  for (int n = 1;; ++n) {
    GreyPage page;
    for (int digits = 1; digits <= 4 && page.width == 0; ++digits) {
      char name[32];
      std::snprintf(name, sizeof name, "page-%0*d.pgm", digits, n);
      page = read_pgm(dir / name, dpi / 72.0);
    }
    if (page.width == 0) break;
    pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace testing_support
