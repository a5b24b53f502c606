// SPDX-License-Identifier: MIT
#pragma once
// Pictures read back: a PNG through cairo's reader, an SVG rendered to PNG
// by librsvg's rsvg-convert, and the cells they show checked against the
// rows they must show.

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> grey;  // 0 black to 255 white, row after row
  bool ink(int x, int y) const {
    return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 128;
  }
};

// A PNG's pixels in grey, composed on white; no pixels when it is no PNG.
inline Picture read_png(const std::string& bytes) {
  struct Reader {
    std::string_view rest;
  } reader{bytes};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* from = static_cast<Reader*>(closure);
        if (from->rest.size() < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, from->rest.data(), length);
        from->rest.remove_prefix(length);
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Picture picture;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    // Drawn on a white surface of its own, whatever its format.
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    cairo_surface_t* white = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(white);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(white);
    picture.width = w;
    picture.height = h;
    picture.grey.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const unsigned char* data = cairo_image_surface_get_data(white);
    const int stride = cairo_image_surface_get_stride(white);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + y * stride + 4 * x, 4);
        const unsigned r = (pixel >> 16) & 0xFF;
        const unsigned g = (pixel >> 8) & 0xFF;
        const unsigned b = pixel & 0xFF;
        picture.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
            static_cast<unsigned char>((r + g + b) / 3);
      }
    cairo_surface_destroy(white);
  }
  cairo_surface_destroy(image);
  return picture;
}

inline std::string read_whole_file(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// An SVG as a real renderer draws it: librsvg's rsvg-convert, at its own
// size, as a PNG.
inline Picture render_svg(const std::string& svg) {
  TempDir dir;
  {
    FILE* f = std::fopen((dir / "picture.svg").c_str(), "wb");
    std::fwrite(svg.data(), 1, svg.size(), f);
    std::fclose(f);
  }
  const std::string command =
      "rsvg-convert -o '" + (dir / "picture.png") + "' '" + (dir / "picture.svg") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return read_png(read_whole_file(dir / "picture.png"));
}

// Checks that the picture shows `rows` and nothing else: square cells,
// `columns` of them across (0: as many as the widest row has) and a border
// of two blank cells round them, every pixel of a cell ink where the row has a character and paper
// where it has a blank. "" when it does; else the first cell that is
// wrong, or a size that does not fit.
inline std::string compare_cells(const Picture& picture, const std::vector<std::string>& rows,
                                 std::size_t columns = 0) {
  for (const auto& row : rows) columns = std::max(columns, row.size());
  const int across = static_cast<int>(columns) + 4;
  const int down = static_cast<int>(rows.size()) + 4;
  if (picture.width == 0 || picture.width % across != 0) return "no picture, or not whole cells across";
  const int cell = picture.width / across;
  if (cell < 8) return "cells of " + std::to_string(cell) + " pixels are too small to read";
  if (picture.height != down * cell) return "the picture is not as tall as the rows";
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int r = y / cell - 2;
      const int c = x / cell - 2;
      bool expected = false;
      if (r >= 0 && r < static_cast<int>(rows.size()) && c >= 0) {
        const std::string& row = rows[static_cast<std::size_t>(r)];
        expected = c < static_cast<int>(row.size()) && row[static_cast<std::size_t>(c)] != ' ';
      }
      if (picture.ink(x, y) != expected)
        return "cell " + std::to_string(r + 1) + "," + std::to_string(c + 1) + " at pixel " + std::to_string(x) + "," +
               std::to_string(y) + (expected ? " has no ink" : " has ink");
    }
  return {};
}

}  // namespace testing_support
