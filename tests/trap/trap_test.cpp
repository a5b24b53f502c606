// SPDX-License-Identifier: MIT
// The error trap: report texts, resume from each routine level, quitting.

#include "trap/trap.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "banner/band_layout.hpp"
#include "support/in_memory_program.hpp"
#include "support/temp_dir.hpp"

namespace trap {
namespace {

using base::error_state;
using base::run_routine;
using testing_support::InMemoryProgram;
using testing_support::ProgramExit;
using testing_support::TempDir;

// The trap reports any number it is given, named or not.
[[noreturn]] void raise_error(int number) { base::raise_error(base::error_code(number)); }

// The trap installed on an in-memory console.
struct TrapFixture {
  // The members are built in this order, the console from the platform and the trap from the
  // console, and go away in reverse, so the order of these declarations matters.
  testing_support::MemoryPlatform platform;
  testing_support::ProbedConsole console{platform};
  ErrorTrap trap{console};
  std::string line(int n) const { return console.screen().trimmed_line(n); }
};

TEST(ErrorTrap, ReportTexts) {
  const struct {
    int code;
    const char* first;
    bool line_number;
  } cases[] = {
      {3, "** Syntax Error, ERR# 3 ", true},      {49, "** Syntax Error, ERR# 49 ", true},
      {50, "** Disk Error, ERR# 50 ", true},      {51, "** Disk Error, ERR# 51 ", false},
      {53, "** File not Found, ERR# 53 ", false}, {57, "** Disk Error, ERR# 57 ", false},
      {64, "** Bad File Name, ERR# 64 ", false},  {27, "** Syntax Error, ERR# 27 ", true},
      {255, "** Disk Error, ERR# 255 ", false},
  };
  for (const auto& c : cases) {
    TrapFixture t;
    // The key is typed ahead, so the trap's key read finds it at once and the report is followed
    // by a resume.
    t.platform.type_text("C");
    const bool completed = run_routine([&] { raise_error(c.code); });
    EXPECT_FALSE(completed);
    // The full line is compared up to the length of the expected text, because that text ends in a
    // space which the trimmed line would lose.
    EXPECT_EQ(t.console.screen().line_text(1).substr(0, std::string(c.first).size()), c.first) << c.code;
    int next = 2;
    if (c.line_number) {
      EXPECT_EQ(t.console.screen().line_text(2).substr(0, 23), "** Error Line Number 0 ") << c.code;
      next = 3;
    }
    EXPECT_EQ(t.line(next), "Press 'C' to continue, anything to quit.") << c.code;
    EXPECT_EQ(t.console.screen().cursor_line(), next + 1);
    // The error state is reached through a free function and outlives the fixture, so a resume has
    // to clear it; an error raised while in_trap is set goes to the fatal report.
    EXPECT_FALSE(error_state().in_trap);
    EXPECT_EQ(error_state().error, base::ErrorCode::None);
  }
}

TEST(ErrorTrap, ReportStartsWhereTheCursorStands) {
  TrapFixture t;
  t.console.write_text(std::string(70, '-'));
  t.platform.type_text("c");
  run_routine([&] { raise_error(57); });
  EXPECT_EQ(t.line(1), std::string(70, '-') + "**");
  EXPECT_EQ(t.line(2), "Disk Error, ERR# 57") << "each piece keeps the fitting rule";
}

TEST(ErrorTrap, LowerAndUpperCBothResumeEveryOtherKeyQuits) {
  for (const char* key : {"C", "c"}) {
    TrapFixture t;
    t.platform.type_text(key);
    // A false result means that the routine was given up and control came back here; quitting
    // would leave through ProgramExit instead.
    EXPECT_FALSE(run_routine([&] { raise_error(27); }));
  }
  for (const console::KeyEvent key :
       {console::KeyEvent::character(13), console::KeyEvent::character(27), console::KeyEvent::character(' '),
        console::KeyEvent::character('Q'), console::KeyEvent::character('1'), console::KeyEvent::extended(59),
        console::KeyEvent::extended(72), console::KeyEvent::brk()}) {
    TrapFixture t;
    t.platform.type(key);
    t.platform.on_idle = [&] { t.platform.type_text("x"); };  // the farewell's key
    EXPECT_THROW(run_routine([&] { raise_error(27); }), testing_support::ProgramExit) << static_cast<int>(key.code);
  }
}

// Quitting: two empty lines below the prompt, the stop line, then on a
// terminal one empty line and the farewell, which waits for one more key;
// with the output redirected nothing follows the stop line.
TEST(ErrorTrap, QuitShowsTheStopLineAndOnATerminalTheFarewell) {
  for (const bool interactive : {true, false}) {
    TrapFixture t;
    t.platform.interactive = interactive;
    t.platform.type_text("q");
    // The "q" is typed ahead and needs no wait. The "x" is supplied only when the program idles,
    // so the count of waits checked at the end comes from the farewell alone.
    t.platform.on_idle = [&] { t.platform.type_text("x"); };
    // The result is empty when the body comes back without ending the program, hence the assertion
    // before the status is read.
    const auto end = testing_support::exit_of([&] { run_routine([&] { raise_error(27); }); });
    ASSERT_TRUE(end.has_value()) << interactive;
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(t.line(3), "Press 'C' to continue, anything to quit.");
    EXPECT_EQ(t.line(4), "");
    EXPECT_EQ(t.line(5), "");
    // The address is not fixed, so the text before it is compared literally for 36 characters, up
    // to the "a" of "at", and the rest by pattern.
    EXPECT_EQ(t.line(6).substr(0, 36), "Program stopped in module VELLOMAR a");
    EXPECT_TRUE(::testing::internal::RE::PartialMatch(t.line(6),
                                                      ::testing::internal::RE("at address [0-9A-F]{4}:[0-9A-F]{4}$")))
        << t.line(6);
    EXPECT_EQ(t.line(7), "");
    EXPECT_EQ(t.line(8), interactive ? "Hit any key to return to system" : "") << interactive;
    EXPECT_EQ(t.platform.waits > 0, interactive) << "only the farewell waits for a key";
  }
}

TEST(ErrorTrap, EndOfInputDuringTheKeyReadEndsTheProgram) {
  TrapFixture t;
  // No key is typed and no idle handler is set, so the prompt's key read meets the end of the
  // input.
  EXPECT_THROW(run_routine([&] { raise_error(27); }), testing_support::ProgramExit);
  EXPECT_TRUE(t.platform.finished);
}

TEST(ErrorTrap, ErrorWhileTheTrapRunsGoesToTheFatalReport) {
  TrapFixture t;
  int writes = 0;
  t.console.probe = [&](std::string_view service) {
    // The first write inside the trap passes and the second fails, which breaks the report
    // halfway. The counter equals 2 only once, so the fatal report's own writes go through.
    if (service == "write_text" && error_state().in_trap && ++writes == 2) raise_error(14);
  };
  t.platform.on_idle = [&] { t.platform.type_text("x"); };
  EXPECT_THROW(run_routine([&] { raise_error(27); }), testing_support::ProgramExit);
  // The lines are searched together, so the check does not depend on the row where the broken
  // report stopped.
  const std::string screen = t.line(1) + "\n" + t.line(2) + "\n" + t.line(3) + "\n" + t.line(4);
  EXPECT_NE(screen.find("Out of text space (14) in module VELLOMAR"), std::string::npos) << screen;
}

TEST(ErrorTrap, NoRoutineToGoBackFromRaisesError3AfterEveryResume) {
  TrapFixture t;
  t.platform.type_text("CCC");
  t.platform.interactive = false;
  // The error is raised outside any run_routine, so "C" has no level to return to and raises error
  // 3, whose report asks again.
  EXPECT_THROW(raise_error(57), testing_support::ProgramExit);  // the 4th report reads the end of input
  const auto& lines = t.platform.transcript.lines;
  // The first report takes 2 lines and the three that follow take 3 each: 2 + 3 * 3 = 11.
  ASSERT_EQ(lines.size(), 11u) << "the third report reads the end of the input";
  EXPECT_EQ(lines[0], "** Disk Error, ERR# 57 ");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[2 + i * 3], "** Syntax Error, ERR# 3 ");
    EXPECT_EQ(lines[3 + i * 3], "** Error Line Number 0 ");
  }
}

TEST(ErrorTrap, ErrorInsideAFunctionLevelGivesUpEveryLevel) {
  TrapFixture t;
  t.platform.type_text("CC");
  t.platform.interactive = false;
  bool outer_went_on = false;
  EXPECT_THROW(run_routine([&] {
                 // This call raises error 5 two levels deep. After "C" neither level is resumed,
                 // and error 3 follows as if there were no routine at all.
                 run_routine([&] { banner::center_text("TOO LONG", 2, " "); });
                 outer_went_on = true;
               }),
               testing_support::ProgramExit);
  EXPECT_FALSE(outer_went_on);
  const auto& lines = t.platform.transcript.lines;
  ASSERT_GE(lines.size(), 8u);
  // Each of these reports takes three lines, the text, the line number and the prompt, so they
  // start at 0, 3 and 6.
  EXPECT_EQ(lines[0], "** Syntax Error, ERR# 5 ");
  EXPECT_EQ(lines[3], "** Syntax Error, ERR# 3 ");
  EXPECT_EQ(lines[6], "** Syntax Error, ERR# 3 ");
}

// The whole program: where it goes on after "C".
struct ResumeInProgram : ::testing::Test {
  // Joins the lines with newlines, so a test can search for a text that runs over several lines,
  // empty ones included.
  std::string transcript() const {
    std::string text;
    for (const auto& l : program->platform.transcript.lines) text += l + "\n";
    return text;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after the start of the last match, so overlapping matches
    // count too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Declared before the program, which takes a path inside it, and therefore removed only after
  // the program is destroyed.
  TempDir dir;
  std::unique_ptr<InMemoryProgram> program = std::make_unique<InMemoryProgram>(dir / "LPT1.DOS");
};

TEST_F(ResumeInProgram, MenuActionEndsAndTheMenuIsDrawnAgain) {
  // A directory under the printer file's name cannot be opened for writing, which is what makes
  // action 5 fail.
  mkdir((dir / "LPT1.DOS").c_str(), 0755);
  // 5 starts the action that fails, "C" resumes, and 6 ends the program from the menu that is
  // drawn again.
  program->platform.type_text("5C6");
  EXPECT_EQ(program->run(), 0);
  const std::string text = transcript();
  EXPECT_NE(text.find("function...\n\n** Disk Error, ERR# 75 \nPress 'C' to continue, anything to quit.\n\n\nVELLOMAR"),
            std::string::npos)
      << text;
}

TEST_F(ResumeInProgram, FailingPrinterGivesOneReportPerBandAndOneForTheClosingLines) {
  // /dev/full can be opened, but writes to it fail for lack of space, so the errors come while
  // printing and not at the opening.
  ASSERT_EQ(symlink("/dev/full", (dir / "LPT1.DOS").c_str()), 0);
  // Each 5 is followed by three "C" keys, one for each report of that job, so two jobs give the 6
  // reports counted below. The second job would also meet a stream that the first had left open.
  program->platform.type_text("4HELLO WORLD\r5CCC5CCC6");
  EXPECT_EQ(program->run(), 0);
  const std::string text = transcript();
  EXPECT_EQ(count(text, "** Syntax Error, ERR# 27 \n** Error Line Number 0 \nPress 'C'"), 6) << text;
  EXPECT_EQ(count(text, "ERR# 55"), 0) << "an abandoned job closes its stream";
}

TEST_F(ResumeInProgram, BrokenLineEntryStoresTheMenuKey) {
  for (const std::string action : {"3", "4"}) {
    // Each action gets a program of its own, so the second starts with fresh settings and an empty
    // screen.
    InMemoryProgram p(dir / "LPT1.DOS");
    bool failed = false;
    // No Enter follows, so the entry uses up these letters and then idles in the middle of the
    // line.
    p.platform.type_text(action + "typed");
    p.platform.on_idle = [&] {
      if (failed) return;
      failed = true;  // the entry fails while it waits for more keys
      // The keys must be queued before the error is raised, because raise_error does not return:
      // "C" answers the trap and 6 leaves the menu.
      p.platform.type_text("C6");
      raise_error(57);
    };
    EXPECT_EQ(p.run(), 0);
    if (action == "3") {
      EXPECT_EQ(p.line(11), "     <3> Character  = 3");
    } else {
      // The 24 characters end with the space after the 4, which shows that nothing of "typed" was
      // stored behind it.
      EXPECT_EQ(p.console.screen().line_text(12).substr(0, 24), "     <4> Message    = 4 ");
    }
  }
}

TEST_F(ResumeInProgram, BrokenMenuKeyWaitRepeatsTheLastKey) {
  int idles = 0;
  program->platform.type_text("1");
  program->platform.on_idle = [&] {
    ++idles;
    // The first idle comes after the 1 has been handled, while the menu waits for its next key, so
    // the error breaks that wait.
    if (idles == 1) {
      program->platform.type_text("C");
      raise_error(57);
    }
    // The second idle comes once the repeated 1 is done with and the menu waits again.
    if (idles == 2) program->platform.type_text("6");
  };
  EXPECT_EQ(program->run(), 0);
  EXPECT_EQ(program->line(9), "     <1> Centered   = Yes") << "the 1 was taken twice";
}

TEST_F(ResumeInProgram, BrokenClearScreenDrawsTheMenuOverTheOldScreen) {
  int clears = 0;
  program->console.probe = [&](std::string_view service) {
    // The first clearing belongs to the first menu; the second is the redraw after key 2, and only
    // that one fails.
    if (service == "clear_screen" && ++clears == 2) raise_error(57);
  };
  program->platform.type_text("2C6");
  EXPECT_EQ(program->run(), 0);
  const std::string text = transcript();
  EXPECT_NE(text.find("function...\n\n** Disk Error, ERR# 57 \nPress 'C' to continue, anything to quit.\n\n\nVELLOMAR"),
            std::string::npos)
      << text;
  EXPECT_EQ(program->line(22), "      Press key corresponding to function...") << "drawn on from the cursor, scrolling";
  EXPECT_EQ(program->line(15), "     <2> Width      = 132");
  EXPECT_EQ(program->line(4), "** Disk Error, ERR# 57") << "what the screen showed stays";
}

TEST_F(ResumeInProgram, ErrorInTheMainSequenceLoopsOnError3UntilQuit) {
  int writes = 0;
  program->console.probe = [&](std::string_view service) {
    // The trap's own writes are left out of the count, so the third write of the program itself
    // fails, while no routine is running that "C" could give up.
    if (service == "write_text" && !error_state().in_trap && ++writes == 3) raise_error(57);
  };
  program->platform.interactive = false;
  // The first "C" answers error 57 and the second answers the first error 3; "q" quits at the
  // second error 3, hence the count of 2.
  program->platform.type_text("CCq");
  EXPECT_EQ(program->run(), 0);
  const std::string text = transcript();
  EXPECT_EQ(count(text, "** Syntax Error, ERR# 3 \n** Error Line Number 0 \n"), 2) << text;
  EXPECT_NE(text.find("\n\n\nProgram stopped in module VELLOMAR"), std::string::npos) << text;
}

}  // namespace
}  // namespace trap
