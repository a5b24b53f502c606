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

// Words for the user when the state says a person must act, "" when
// nothing does. The reasons that need a person (an empty paper tray, a
// paper jam, a door or cover open, toner or ink run out, a full output
// tray, the printer offline) are told whatever their suffix ("-error",
// "-warning", "-report" or none); the suffix says only whether the printer
// has stopped: with "-error" or none, and on a stopped printer or queue,
// the job is said to wait. Other reasons are told as their keywords where
// they stop the printer. A stopped queue gives its reason (the message), as
// cupsdisable -r sets it. For example "the paper tray is empty; the job
// waits there", "the paper tray is empty" (media-empty-warning), "the
// queue is stopped (Out of paper - tray 2); the job waits there". `queue`:
// a print queue rather than a printer by address.
std::string printer_state_words(const PrinterState& state, bool queue);

// The keywords of a comma-separated list of printer-state-reasons.
std::vector<std::string> state_reasons(const std::string& list);

// Tells the states of one job's printer as they come, each thing that
// needs a person at most once: a reason once whatever suffixes it shows
// meanwhile, a stopped queue once for each message it gives.
class StateTeller {
 public:
  explicit StateTeller(bool queue) : queue_(queue) {}
  // The words of what `state` shows that was not told before (as
  // printer_state_words words it), "" when nothing is new.
  std::string news(const PrinterState& state);

 private:
  bool queue_;
  std::vector<std::string> told_;  // the words of each reason; "stopped:" and the message
};

}  // namespace printer
