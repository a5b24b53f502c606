// SPDX-License-Identifier: MIT
#pragma once
// What a printer's state says about a job it was sent, in plain words.

#include <string>
#include <vector>

namespace printer {

struct PrinterState {
  bool stopped = false;              // printer-state is stopped (5)
  std::vector<std::string> reasons;  // printer-state-reasons, as keywords
  std::string message;               // printer-state-message
};

// Words for the user when the state says the printer cannot print now,
// "" when nothing stops it. The common reasons in words (out of paper, a
// paper jam, a door open, out of toner or ink, offline), others as their
// keywords; warnings and reports ("-warning", "-report") stop nothing. A
// queue that is stopped gives its reason (the message), as cupsdisable -r
// sets it. For example "the printer reports it is out of paper; the job
// waits there", "the queue is stopped (Out of paper - tray 2); the job
// waits there". `queue`: a print queue rather than a printer by address.
std::string printer_state_words(const PrinterState& state, bool queue);

// The keywords of a comma-separated list of printer-state-reasons.
std::vector<std::string> state_reasons(const std::string& list);

}  // namespace printer
