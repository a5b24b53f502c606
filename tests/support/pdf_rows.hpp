// SPDX-License-Identifier: MIT
#pragma once
// What a PDF shows, read back as rows of a fixed-pitch grid: pdftotext
// -bbox gives each word's box, and a word's place on the grid is its left
// edge over the width of a character.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace testing_support {

struct PdfRow {
  double baseline_top = 0;  // the top of the row's boxes, from the page's top
  std::string text;         // trailing blanks removed
};

struct PdfPage {
  double width = 0;
  double height = 0;
  std::vector<PdfRow> rows;  // top to bottom
};

namespace detail {

inline double attribute(const std::string& line, const std::string& name) {
  const auto at = line.find(name + "=\"");
  if (at == std::string::npos) return 0;
  return std::atof(line.c_str() + at + name.size() + 2);
}

inline std::string unescape_xml(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                          {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::string(entity).size(), character);
  }
  return text;
}

}  // namespace detail

// The pages of the PDF, each word put on the grid of `left` (where every
// row starts) and the characters' width, which each word's box gives.
inline std::vector<PdfPage> pdf_pages(const std::string& pdf, double left) {
  TempDir dir;
  const std::string file = dir / "document.pdf";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  std::vector<PdfPage> pages;
  FILE* pipe = popen(("pdftotext -bbox '" + file + "' - 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return pages;
  std::map<long, std::map<long, std::string>> words;  // by row (top, in hundredths), then column
  const auto finish_page = [&] {
    if (pages.empty()) return;
    for (auto& [top, columns] : words) {
      PdfRow row;
      row.baseline_top = static_cast<double>(top) / 100;
      for (const auto& [column, word] : columns) {
        if (row.text.size() < static_cast<std::size_t>(column)) row.text.resize(static_cast<std::size_t>(column), ' ');
        row.text.replace(static_cast<std::size_t>(column), word.size(), word);
      }
      pages.back().rows.push_back(row);
    }
    words.clear();
  };
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string line(buffer);
    if (line.find("<page ") != std::string::npos) {
      finish_page();
      pages.push_back({detail::attribute(line, "width"), detail::attribute(line, "height"), {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      const auto open = line.find('>') + 1;
      const std::string word = detail::unescape_xml(line.substr(open, line.find("</word>") - open));
      const double x_min = detail::attribute(line, "xMin");
      const double x_max = detail::attribute(line, "xMax");
      const double width = (x_max - x_min) / static_cast<double>(word.size());
      const long column = std::lround((x_min - left) / width);
      const long top = std::lround(detail::attribute(line, "yMin") * 100);
      words[top][column] = word;
    }
  }
  finish_page();
  pclose(pipe);
  return pages;
}

// The rows of a job as a line printer gets them, trailing blanks removed.
// The rows that hold something.
inline std::vector<std::string> non_blank(const std::vector<std::string>& rows) {
  std::vector<std::string> kept;
  for (const auto& row : rows)
    if (!row.empty()) kept.push_back(row);
  return kept;
}

// Every page's rows, one after the other.
inline std::vector<std::string> all_rows(const std::vector<PdfPage>& pages) {
  std::vector<std::string> rows;
  for (const auto& page : pages)
    for (const auto& row : page.rows) rows.push_back(row.text);
  return rows;
}

inline std::vector<std::string> job_rows(const std::string& job) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < job.size()) {
    const auto end = job.find("\r\n", at);
    std::string row = job.substr(at, end == std::string::npos ? std::string::npos : end - at);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
    at = end == std::string::npos ? job.size() : end + 2;
  }
  return rows;
}

}  // namespace testing_support
