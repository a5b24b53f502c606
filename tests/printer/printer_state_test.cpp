// SPDX-License-Identifier: MIT
// A printer's state in words.

#include "printer/printer_state.hpp"

#include <gtest/gtest.h>

namespace printer {
namespace {

// Tables of printer states are checked against the exact words a person should read. The first
// test turns each state into a sentence on its own, with nothing remembered between rows. The
// second covers splitting a comma-separated list into the reasons such a state holds. The last
// passes successive states to a single teller, which remembers what it has told, so there the
// order of the rows matters.
TEST(PrinterState, SaysInWordsWhatAPersonMustDo) {
  const struct {
    PrinterState state;
    // Decides who is named when the state is stopped: "the queue is stopped" if true, "the printer
    // is stopped" if false.
    bool queue;
    // Empty when there is nothing to act on. "; the job waits there" follows if the state is
    // stopped or a told reason ends in -error or has no severity suffix; one such reason is
    // enough, so cover-open-warning with media-jam-error gets it.
    std::string words;
  } cases[] = {
      {{false, {"none"}, ""}, false, ""},
      {{false, {}, "Printing page 2"}, false, ""},
      {{false, {"media-empty"}, ""}, true, "the paper tray is empty; the job waits there"},
      {{false, {"media-needed-error"}, ""}, false, "the paper tray is empty; the job waits there"},
      // What ippeveprinter says of an empty tray: a report while idle,
      // warnings while it holds the job. A person must still act.
      {{false, {"media-empty-report"}, ""}, false, "the paper tray is empty"},
      {{false, {"media-empty-warning", "media-needed-warning"}, ""}, false, "the paper tray is empty"},
      {{false, {"media-low-warning", "toner-low-report"}, ""}, false, ""},
      {{false, {"media-jam-error", "door-open-error"}, ""},
       false,
       "the paper is jammed and a door is open; the job waits there"},
      {{false, {"cover-open-warning", "media-jam-error"}, ""},
       false,
       "a cover is open and the paper is jammed; the job waits there"},
      {{false, {"toner-empty-error", "marker-supply-empty-error"}, ""},
       false,
       "the toner or ink has run out; the job waits there"},
      {{false, {"output-area-full-warning"}, ""}, false, "the output tray is full"},
      {{false, {"offline-report", "offline"}, ""}, true, "the printer is offline; the job waits there"},
      {{false, {"spool-area-full"}, ""}, false, "the printer reports spool-area-full; the job waits there"},
      {{false, {"spool-area-full-warning", "other-report"}, ""}, false, ""},
      {{false, {"cups-missing-filter-warning", "cups-waiting-for-job-completed"}, ""}, true, ""},
      {{true, {"paused"}, "Out of paper - tray 2"},
       true,
       "the queue is stopped (Out of paper - tray 2); the job waits there"},
      {{true, {"paused"}, ""}, true, "the queue is stopped; the job waits there"},
      {{true, {"media-empty-warning"}, ""},
       false,
       "the printer is stopped, and the paper tray is empty; the job waits there"},
      {{true, {"paused", "door-open"}, "Door"},
       true,
       "the queue is stopped (Door), and a door is open; the job waits there"},
      // Words from outside are shown, never obeyed, by a terminal.
      {{false, {"\x1b[2Jbad"}, ""}, false, "the printer reports ^[[2Jbad; the job waits there"},
      {{true, {}, "Tray \x1b]0;owned\x07 2"}, true, "the queue is stopped (Tray ^[]0;owned^G 2); the job waits there"},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_state_words(c.state, c.queue), c.words) << c.words;
}

// Order and severity suffixes must survive the split, because the wording depends on both.
TEST(PrinterState, ReasonsFromACommaSeparatedList) {
  EXPECT_EQ(state_reasons("media-empty-error,paused"), (std::vector<std::string>{"media-empty-error", "paused"}));
  // "none" stays an ordinary entry here; it is the wording that turns it into silence.
  EXPECT_EQ(state_reasons("none"), std::vector<std::string>{"none"});
  // No text gives no reasons, not one reason with an empty name.
  EXPECT_TRUE(state_reasons("").empty());
}

// While a job is followed, each thing that needs a person is told when it
// first shows, and never again, whatever it shows meanwhile.
TEST(PrinterState, EachReasonIsToldOnceAsItAppears) {
  // Shared by all the rows: a new teller for each would tell the empty tray again.
  StateTeller teller(true);
  const struct {
    PrinterState state;
    // Holds only what is new at this look. When media-empty-report becomes media-empty-error, only
    // the open door is told; a stop is told again only when its message changes, as from "Jam" to
    // "Still jammed".
    std::string told;
  } looks[] = {
      {{false, {"none"}, ""}, ""},
      {{false, {"media-empty-report"}, ""}, "the paper tray is empty"},
      {{false, {"media-empty-warning", "media-needed-warning"}, ""}, ""},
      {{false, {"media-empty-error", "door-open-error"}, ""}, "a door is open; the job waits there"},
      {{false, {"none"}, ""}, ""},
      {{false, {"media-empty-error"}, ""}, ""},
      {{true, {"paused"}, "Jam"}, "the queue is stopped (Jam); the job waits there"},
      {{true, {"paused", "media-jam"}, "Jam"}, "the paper is jammed; the job waits there"},
      {{true, {"paused"}, "Jam"}, ""},
      {{true, {"paused"}, "Still jammed"}, "the queue is stopped (Still jammed); the job waits there"},
  };
  // Asked once per row, since a second call with the same state would have nothing new to tell.
  for (const auto& look : looks) EXPECT_EQ(teller.news(look.state), look.told) << look.told;
}

}  // namespace
}  // namespace printer
