// SPDX-License-Identifier: MIT
// Any chunk of 1 to 18 characters with any drawing character: a band of
// 35 x L + 21 bytes in seven CR LF lines, cells holding only the drawing
// character or blanks where one is set.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "banner/band_render.hpp"
#include "check.hpp"
#include "printer/print_stream.hpp"

namespace {

// The path is made once per process, so the stream that writes and the read that follows name the
// same file for each input.
const std::string& scratch_file() {
  static const std::string path = [] {
    char dir[] = "/tmp/vellomar-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    return std::string(dir) + "/LPT1.DOS";
  }();
  return path;
}

std::string read_all(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Both outlive a single input, so the glyph table is parsed once; the stream comes first because
  // the printer keeps a reference to it.
  static printer::PrintStream stream(printer::Destination::path(scratch_file()));
  static banner::BannerPrinter printer(stream);

  banner::BannerSettings settings;
  // Even a zero byte gives a string of one character, so print_char[0] exists on both branches.
  settings.print_char = (data[0] & 1) != 0 ? std::string("CHAR") : std::string(1, static_cast<char>(data[1]));
  const std::string chunk(reinterpret_cast<const char*>(data + 2), std::min<std::size_t>(size - 2, 18));
  if (chunk.empty()) return 0;
  const std::size_t length = chunk.size();

  stream.open();
  printer.render_band(chunk, settings);
  stream.close();
  const std::string out = read_all(scratch_file());

  // Five rows of 7L + 3 bytes and two lines of 3: for L = 2, 5 x 17 + 6 = 91. This comes first
  // because the offsets below rely on it.
  check(out.size() == 35 * length + 21, "band size");
  for (int row = 0; row < 5; ++row) {
    const std::string line = out.substr(row * (7 * length + 3), 7 * length + 3);
    check(line.compare(7 * length + 1, 2, "\r\n") == 0, "row end");
    for (std::size_t p = 0; p < length; ++p) {
      check(line.compare(7 * p + 5, 2, "  ") == 0, "cell gap");
      for (int c = 0; c < 5; ++c) {
        const char cell = line[7 * p + c];
        // With CHAR a cell holds the glyph's own letters, so there is no single character to
        // compare with.
        if (settings.print_char != "CHAR") check(cell == ' ' || cell == settings.print_char[0], "stray character");
      }
    }
    check(line[7 * length] == ' ', "row's last blank");
  }
  check(out.compare(35 * length + 15, 6, " \r\n \r\n") == 0, "the band's two blank lines");
  return 0;
}
