// SPDX-License-Identifier: MIT
#pragma once
// A printer that takes one document a job gets JPEG pages as a job a page.
// One page can be lost at the printer while the others print: what the
// user is told then.

#include <string>
#include <vector>

namespace printer {

// What became of one page's job.
struct PageOutcome {
  bool lost = false;  // aborted, cancelled, or never sent
  std::string why;    // for a lost page, in the destination's words
};

// The words for a job a page that lost pages: which pages did not print
// (with the first one's reason) and which printed, or went to the printer
// when the jobs were not followed: "page 2 of 3 did not print (out of
// toner); pages 1 and 3 printed". "" when no page was lost.
std::string lost_pages_words(const std::vector<PageOutcome>& pages, bool followed);

}  // namespace printer
