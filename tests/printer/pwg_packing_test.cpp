// SPDX-License-Identifier: MIT
// PWG raster's packing of page lines, read back by libcups's own reader:
// runs and literal pixels at their limits, repeated lines, lightness from
// coverage and grey pixels of three bytes.

#include "printer/pwg_packing.hpp"

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace printer {
namespace {

using Line = std::vector<unsigned char>;

struct Stream {
  std::string bytes;
  std::size_t at = 0;
};

ssize_t append(void* context, unsigned char* bytes, size_t size) {
  static_cast<Stream*>(context)->bytes.append(reinterpret_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

ssize_t take(void* context, unsigned char* bytes, size_t size) {
  auto* stream = static_cast<Stream*>(context);
  const std::size_t n = std::min(size, stream->bytes.size() - stream->at);
  std::memcpy(bytes, stream->bytes.data() + stream->at, n);
  stream->at += n;
  return static_cast<ssize_t>(n);
}

// One page of the lines, packed, behind libcups's own PWG header; then
// every line of it as libcups reads it back.
std::vector<Line> through_libcups(const std::vector<Line>& lines, const char* type, std::size_t* packed = nullptr) {
  const unsigned width = static_cast<unsigned>(lines.at(0).size());
  cups_page_header2_t header{};
  pwg_media_t* media = pwgMediaForPWG("iso_a4_210x297mm");
  EXPECT_NE(cupsRasterInitPWGHeader(&header, media, type, 300, 300, "one-sided", nullptr), 0);
  const bool bits = std::strcmp(type, "black_1") == 0;
  header.cupsWidth = bits ? width * 8 : width;
  header.cupsHeight = static_cast<unsigned>(lines.size());
  header.cupsBytesPerLine = bits ? width : width * header.cupsBitsPerPixel / 8;
  Stream stream;
  cups_raster_t* writer = cupsRasterOpenIO(append, &stream, CUPS_RASTER_WRITE_PWG);
  EXPECT_NE(cupsRasterWriteHeader2(writer, &header), 0);
  const std::size_t before = stream.bytes.size();
  PwgPacker packer(width, header.cupsBitsPerPixel == 24 ? 3 : 1, !bits, stream.bytes);
  for (const Line& line : lines) packer.add_line(line.data());
  packer.finish_page();
  if (packed != nullptr) *packed = stream.bytes.size() - before;
  cupsRasterClose(writer);

  cups_raster_t* reader = cupsRasterOpenIO(take, &stream, CUPS_RASTER_READ);
  cups_page_header2_t read{};
  EXPECT_NE(cupsRasterReadHeader2(reader, &read), 0);
  EXPECT_EQ(read.cupsHeight, lines.size());
  std::vector<Line> back;
  for (unsigned y = 0; y < read.cupsHeight; ++y) {
    Line line(read.cupsBytesPerLine);
    EXPECT_EQ(cupsRasterReadPixels(reader, line.data(), read.cupsBytesPerLine), read.cupsBytesPerLine) << y;
    back.push_back(line);
  }
  EXPECT_EQ(cupsRasterReadHeader2(reader, &read), 0) << "one page, and nothing after it";
  cupsRasterClose(reader);
  return back;
}

Line inverted(Line line) {
  for (auto& value : line) value = static_cast<unsigned char>(255 - value);
  return line;
}

Line tripled(const Line& line) {
  Line rgb;
  for (const auto value : line) rgb.insert(rgb.end(), 3, value);
  return rgb;
}

void append_run(Line& line, std::size_t count, unsigned char value) { line.insert(line.end(), count, value); }

// `count` values, no two neighbours alike, none like the runs' values.
void append_literal(Line& line, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) line.push_back(static_cast<unsigned char>(200 + i % 2));
}

// Lines that meet every limit of the format: runs of 1, 2, 127, 128, 129
// and 300 equal values, stretches of 2, 128 and 129 values as they are,
// values alone between them, a run at the very end; and lines of one
// value, of no two neighbours alike, of runs of two, and of a run with one
// value alone at its end.
std::vector<Line> awkward_lines() {
  Line mixed;
  append_run(mixed, 1, 1);
  append_literal(mixed, 2);
  append_run(mixed, 2, 2);
  append_literal(mixed, 128);
  append_run(mixed, 127, 3);
  append_run(mixed, 128, 4);
  append_literal(mixed, 129);
  append_run(mixed, 129, 5);
  append_run(mixed, 1, 6);
  append_run(mixed, 300, 7);
  append_run(mixed, 2, 8);
  const std::size_t width = mixed.size();
  std::vector<Line> lines = {mixed, Line(width, 0), Line(width, 255)};
  Line ramp(width);
  for (std::size_t x = 0; x < width; ++x) ramp[x] = static_cast<unsigned char>(x);
  lines.push_back(ramp);
  Line pairs(width);
  for (std::size_t x = 0; x < width; ++x) pairs[x] = static_cast<unsigned char>(x / 2);
  lines.push_back(pairs);
  Line last(width, 7);
  last.back() = 8;
  lines.push_back(last);
  return lines;
}

TEST(PwgPacking, EveryLineReadsBackAsItWas) {
  const std::vector<Line> lines = awkward_lines();
  const std::vector<Line> grey = through_libcups(lines, "sgray_8");
  ASSERT_EQ(grey.size(), lines.size());
  for (std::size_t y = 0; y < lines.size(); ++y) EXPECT_EQ(grey[y], inverted(lines[y])) << "line " << y;
  const std::vector<Line> rgb = through_libcups(lines, "srgb_8");
  for (std::size_t y = 0; y < lines.size(); ++y) EXPECT_EQ(rgb[y], tripled(inverted(lines[y]))) << "line " << y;
  const std::vector<Line> bits = through_libcups(lines, "black_1");
  for (std::size_t y = 0; y < lines.size(); ++y) EXPECT_EQ(bits[y], lines[y]) << "line " << y << ": bits as they are";
  EXPECT_EQ(through_libcups({Line{42}}, "sgray_8")[0], Line{213}) << "a line of one pixel";
}

// A page of 600 lines, blank but for one: five packed lines, not 600 (the
// format counts at most 256 of the same line at once).
TEST(PwgPacking, RepeatedLinesArePackedOnce) {
  const Line paper(2480, 0);
  std::vector<Line> page(600, paper);
  Line ink = paper;
  std::fill(ink.begin() + 100, ink.begin() + 900, 255);
  page[300] = ink;
  std::size_t packed = 0;
  const std::vector<Line> back = through_libcups(page, "sgray_8", &packed);
  ASSERT_EQ(back.size(), 600u);
  for (std::size_t y = 0; y < page.size(); ++y) ASSERT_EQ(back[y], inverted(page[y])) << y;
  // A blank line is its count and 20 runs (19 of 128 pixels, one of 48),
  // of a byte each and the pixel's; the line of ink has 1 run of paper, 7
  // of ink and 13 of paper. 300 blank lines are two packed lines (256 and
  // 44), the 299 after the ink two more.
  const std::size_t blank = 1 + 20 * 2;
  const std::size_t ink_line = 1 + (1 + 7 + 13) * 2;
  EXPECT_EQ(packed, 4 * blank + ink_line);
}

TEST(PwgPacking, RunsAreFoundEightBytesAtATime) {
  Line values(40, 5);
  for (std::size_t limit = 1; limit <= 40; ++limit) EXPECT_EQ(run_length(values.data(), limit), limit);
  for (std::size_t end = 1; end < 40; ++end) {
    Line line = values;
    line[end] = 6;
    EXPECT_EQ(run_length(line.data(), 40), end) << end;
    EXPECT_EQ(run_length(line.data(), end), end) << end;
  }
  Line alternating(41);
  for (std::size_t x = 0; x < alternating.size(); ++x) alternating[x] = static_cast<unsigned char>(x % 2);
  EXPECT_EQ(next_pair(alternating.data(), 40), 40u) << "no two neighbours alike";
  for (std::size_t pair = 0; pair < 40; ++pair) {
    Line line = alternating;
    line[pair + 1] = line[pair];
    EXPECT_EQ(next_pair(line.data(), 40), pair) << pair;
  }
}

}  // namespace
}  // namespace printer
