// SPDX-License-Identifier: MIT
#include "printer/page_jobs.hpp"

namespace printer {

namespace {

// "page 2", "pages 1 and 3", "pages 1, 3 and 4".
std::string pages_named(const std::vector<std::size_t>& numbers) {
  std::string words = numbers.size() == 1 ? "page " : "pages ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The last number is joined with "and", the ones between with commas; a single number gets
    // neither.
    if (i > 0) words += i + 1 == numbers.size() ? " and " : ", ";
    words += std::to_string(numbers[i]);
  }
  return words;
}

}  // namespace

// Pages are numbered from 1 by their place in the list. With page 2 of 4 lost to "paper jam" and
// the job followed, the words are "page 2 of 4 did not print (paper jam); pages 1, 3 and 4
// printed".
std::string lost_pages_words(const std::vector<PageOutcome>& pages, bool followed) {
  std::vector<std::size_t> lost;
  std::vector<std::size_t> kept;
  std::string why;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    (pages[i].lost ? lost : kept).push_back(i + 1);
    // The first lost page that gives a reason speaks for all of them.
    if (pages[i].lost && why.empty()) why = pages[i].why;
  }
  if (lost.empty()) return {};
  std::string words = pages_named(lost) + " of " + std::to_string(pages.size()) + " did not print";
  if (!why.empty()) words += " (" + why + ")";
  if (!kept.empty()) words += "; " + pages_named(kept) + (followed ? " printed" : " went to the printer");
  return words;
}

}  // namespace printer
