// SPDX-License-Identifier: MIT
// A printer's state in words.

#include "printer/printer_state.hpp"

#include <gtest/gtest.h>

namespace printer {
namespace {

TEST(PrinterState, SaysInWordsWhatStopsThePrinter) {
  const struct {
    PrinterState state;
    bool queue;
    std::string words;
  } cases[] = {
      {{false, {"none"}, ""}, false, ""},
      {{false, {}, "Printing page 2"}, false, ""},
      {{false, {"media-empty"}, ""}, true, "the printer reports it is out of paper; the job waits there"},
      {{false, {"media-needed-error"}, ""}, false, "the printer reports it is out of paper; the job waits there"},
      {{false, {"media-low-warning", "toner-low-report"}, ""}, false, ""},
      {{false, {"media-jam-error", "door-open-error"}, ""},
       false,
       "the printer reports its paper is jammed and a door is open; the job waits there"},
      {{false, {"toner-empty-error", "marker-supply-empty-error"}, ""},
       false,
       "the printer reports it is out of toner or ink; the job waits there"},
      {{false, {"offline-report", "offline"}, ""}, true, "the printer reports it is offline; the job waits there"},
      {{false, {"spool-area-full"}, ""}, false, "the printer reports spool-area-full; the job waits there"},
      {{false, {"cups-missing-filter-warning", "cups-waiting-for-job-completed"}, ""}, true, ""},
      {{true, {"paused"}, "Out of paper - tray 2"},
       true,
       "the queue is stopped (Out of paper - tray 2); the job waits there"},
      {{true, {"paused"}, ""}, true, "the queue is stopped; the job waits there"},
      {{true, {"media-empty-error"}, ""},
       false,
       "the printer is stopped and reports it is out of paper; the job waits there"},
      {{true, {"paused", "door-open"}, "Door"},
       true,
       "the queue is stopped (Door), and its printer reports a door is open; the job waits there"},
      {{false, {"\x1b[2Jbad"}, ""}, false, "the printer reports ^[[2Jbad; the job waits there"},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_state_words(c.state, c.queue), c.words) << c.words;
}

TEST(PrinterState, ReasonsFromACommaSeparatedList) {
  EXPECT_EQ(state_reasons("media-empty-error,paused"), (std::vector<std::string>{"media-empty-error", "paused"}));
  EXPECT_EQ(state_reasons("none"), std::vector<std::string>{"none"});
  EXPECT_TRUE(state_reasons("").empty());
}

}  // namespace
}  // namespace printer
