// SPDX-License-Identifier: MIT
#pragma once
// Raster pages read back: a PWG raster stream through libcups, and a check
// of every cell of a banner's rows on them.

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "printer/page_layout.hpp"
#include "support/pdf_rows.hpp"
#include "support/temp_dir.hpp"

namespace e2e {

struct RasterPage {
  cups_page_header2_t header{};
  std::vector<std::vector<unsigned char>> lines;
  // True where the pixel holds ink: a set bit (black_1), a dark value (sgray_8, srgb_8).
  bool ink(int x, int y) const {
    const auto& line = lines[static_cast<std::size_t>(y)];
    if (header.cupsBitsPerPixel == 1) return ((line[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1) != 0;
    return line[static_cast<std::size_t>(x) * header.cupsBitsPerPixel / 8] < 128;
  }
  int width() const { return static_cast<int>(header.cupsWidth); }
  int height() const { return static_cast<int>(header.cupsHeight); }
};

inline std::vector<RasterPage> read_raster(const std::string& bytes) {
  testing_support::TempDir dir;
  {
    FILE* f = std::fopen((dir / "pages.pwg").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const int fd = ::open((dir / "pages.pwg").c_str(), O_RDONLY);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  std::vector<RasterPage> pages;
  RasterPage page;
  while (raster != nullptr && cupsRasterReadHeader2(raster, &page.header) != 0) {
    page.lines.assign(page.header.cupsHeight, std::vector<unsigned char>(page.header.cupsBytesPerLine));
    for (auto& line : page.lines) cupsRasterReadPixels(raster, line.data(), page.header.cupsBytesPerLine);
    pages.push_back(page);
  }
  if (raster != nullptr) cupsRasterClose(raster);
  ::close(fd);
  return pages;
}

// A JPEG page as a grey raster page, at the resolution its header gives.
inline RasterPage read_jpeg(const std::string& bytes) {
  RasterPage page;
  jpeg_decompress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&jpeg);
  jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (jpeg_read_header(&jpeg, TRUE) != JPEG_HEADER_OK) return page;
  jpeg.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&jpeg);
  page.header.cupsWidth = jpeg.output_width;
  page.header.cupsHeight = jpeg.output_height;
  page.header.cupsBitsPerPixel = 8;
  page.header.cupsBytesPerLine = jpeg.output_width;
  page.header.HWResolution[0] = page.header.HWResolution[1] = jpeg.X_density;
  page.lines.assign(jpeg.output_height, std::vector<unsigned char>(jpeg.output_width));
  for (auto& line : page.lines) {
    JSAMPROW rows[1] = {line.data()};
    jpeg_read_scanlines(&jpeg, rows, 1);
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  return page;
}

// Checks every cell of the job's rows on the pages, laid out as the page
// drawing lays them (the page, the margins, `columns` filling the width,
// whole bands a page): ink inside the cell where a row has a character,
// and none where it has a blank.
inline void expect_cells(const std::vector<RasterPage>& pages, const std::string& job, const printer::PageSize& size,
                         const printer::Margins& margins, int columns) {
  const printer::PageLayout layout = printer::lay_out_page(size, margins, columns);
  const auto paged = printer::paginate(job, layout.bands_per_page);
  ASSERT_EQ(pages.size(), paged.size()) << "pages";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const RasterPage& page = pages[p];
    const double dots = page.header.HWResolution[0] / 72.0;
    const double cell = layout.font_size * 0.6;
    int checked = 0;
    for (std::size_t line = 0; line < paged[p].size(); ++line) {
      const double baseline = size.height - layout.first_baseline + static_cast<double>(line) * layout.leading;
      const std::string row(paged[p][line]);
      // The blank lines that end a job may lie past the page's end: they
      // draw nothing.
      if ((baseline + layout.leading) * dots >= page.height()) {
        EXPECT_TRUE(printer::only_blanks(row)) << "page " << p + 1 << ", line " << line + 1 << " off the page";
        continue;
      }
      for (std::size_t c = 0; c < row.size(); ++c) {
        // The body of a capital: from the baseline to most of its height,
        // inside the cell's width.
        const int x0 = static_cast<int>((layout.left + (static_cast<double>(c) + 0.15) * cell) * dots);
        const int x1 = static_cast<int>((layout.left + (static_cast<double>(c) + 0.85) * cell) * dots);
        const int y0 = static_cast<int>((baseline - 0.65 * layout.font_size) * dots);
        const int y1 = static_cast<int>((baseline - 0.02 * layout.font_size) * dots);
        bool ink = false;
        for (int y = y0; y <= y1 && !ink; ++y)
          for (int x = x0; x <= x1 && !ink; ++x) ink = page.ink(x, y);
        EXPECT_EQ(ink, row[c] != ' ') << "page " << p + 1 << ", line " << line + 1 << ", column " << c + 1 << " ('"
                                      << row[c] << "')";
        if (ink != (row[c] != ' ')) return;
        ++checked;
      }
    }
    EXPECT_GT(checked, 0);
  }
}

}  // namespace e2e
