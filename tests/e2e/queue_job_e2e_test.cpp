// SPDX-License-Identifier: MIT
// A queue job from its start to its end, through the real print-queue
// helper: cut short by the user or by the printer, followed while the
// printer's state changes and while the scheduler restarts. The printers
// are scripted where a test needs a sequence of answers, and a real
// scheduler where only one shows what happens.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/scripted_printer.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using testing_support::ScriptedPrinter;
using testing_support::TempDir;
using Answer = ScriptedPrinter::Answer;
using Connection = ScriptedPrinter::Answer::Connection;

// The longest message: 255 characters, words of eight letters.
std::string longest_message() {
  std::string message;
  while (message.size() + 9 <= 255) message += (message.empty() ? "" : " ") + std::string(8, 'W');
  return message;
}

// The helpers the program left behind become this process's children (it
// is their subreaper): true once every one of them has ended.
bool every_helper_ended_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t ended = waitpid(-1, nullptr, WNOHANG);
    if (ended < 0) return true;  // no child left
    if (ended == 0 && std::chrono::steady_clock::now() > deadline) return false;
    if (ended == 0) std::this_thread::sleep_for(10ms);
  }
}

struct QueueJobEnd : ::testing::Test {
  QueueJobEnd() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~QueueJobEnd() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  TempDir dir;
};

// The program ends (Ctrl-C, SIGTERM, or killed outright) while the job's
// document goes to a printer that takes none of it: the job it created is
// cancelled, so that nothing half-sent prints, and the helper goes too.
TEST_F(QueueJobEnd, AJobCutShortBeforeItsDocumentWentIsCancelledAndTheHelperGoes) {
  for (const int sig : {SIGINT, SIGTERM, SIGKILL}) {
    ScriptedPrinter::Setup setup;
    setup.most_copies = 1;  // the copies are made by the program: a document larger than a connection holds
    ScriptedPrinter printer(setup);
    printer.script("Send-Document", {Answer::closing(Connection::Hold)});
    Background program(dir.path(), {"-P", printer.uri(), "--format=raw", "--copies=999", longest_message()});
    ASSERT_TRUE(printer.wait_until_asked("Send-Document", 1, 20s)) << sig;
    std::this_thread::sleep_for(500ms);  // what the connection holds fills up
    program.signal(sig);
    ASSERT_TRUE(program.ends_within(2s)) << sig;
    EXPECT_EQ(program.wait_exit(), 128 + sig);
    EXPECT_TRUE(printer.wait_until_asked("Cancel-Job", 1, 10s)) << sig;
    EXPECT_TRUE(every_helper_ended_within(10s)) << sig;
    EXPECT_TRUE(printer.documents().empty());
  }
}

// A job that needed the user's password is cancelled with the job's own
// credentials, at a printer that wants them for that too: the password is
// not asked again (it is forgotten), nor is the cancel refused.
TEST_F(QueueJobEnd, AJobCutShortAtAPasswordPrinterIsCancelledWithItsCredentials) {
  ScriptedPrinter::Setup setup;
  setup.most_copies = 1;
  ScriptedPrinter printer(setup);
  printer.script("Create-Job", {Answer::wanting_password("tester:sesame")});
  printer.script("Send-Document", {Answer::closing(Connection::Hold)});
  printer.script("Cancel-Job", {Answer::wanting_password("tester:sesame")});
  SessionOptions options;
  options.directory = dir.path();
  options.args = {"-P", printer.uri(), "--format=raw", "--copies=999", longest_message()};
  options.extra_env = {"CUPS_USER=tester"};
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_for_text("Password for tester on 127.0.0.1?", 10s)) << terminal.screen_text();
  terminal.send("sesame\r");
  ASSERT_TRUE(printer.wait_until_asked("Send-Document", 1, 20s)) << terminal.screen_text();
  std::this_thread::sleep_for(500ms);  // what the connection holds fills up
  terminal.signal(SIGKILL);
  ASSERT_TRUE(printer.wait_until_asked("Cancel-Job", 1, 10s));
  EXPECT_TRUE(every_helper_ended_within(10s));
  EXPECT_EQ(printer.refused("Cancel-Job"), 0) << "cancelled with the job's credentials";
  EXPECT_EQ(printer.asked("Cancel-Job"), 1);
}

// A printer that wants a password for the document only: once the
// document goes, the helper's input is the document's, and nothing is
// asked: the job fails for want of the password, and the user at the
// terminal is asked nothing.
TEST_F(QueueJobEnd, APasswordWantedForTheDocumentIsNotAsked) {
  ScriptedPrinter printer;
  printer.script("Send-Document", {Answer::wanting_password("tester:sesame")});
  SessionOptions options;
  options.directory = dir.path();
  options.args = {"-P", printer.uri(), "--format=raw", "HI"};
  options.extra_env = {"CUPS_USER=tester"};
  TerminalSession terminal(options);
  EXPECT_EQ(terminal.wait_exit(20s), 1) << terminal.screen_text();
  EXPECT_FALSE(terminal.screen_contains("Password")) << terminal.screen_text();
  std::string screen = terminal.screen_text();
  std::erase(screen, '\n');  // the terminal wraps the line
  EXPECT_NE(screen.find("permission denied (error 70): the destination wanted a password for the document itself"),
            std::string::npos)
      << terminal.screen_text();
  EXPECT_TRUE(printer.documents().empty());
}

// A printer that never answers: the helper does not stay behind the
// program that went, whatever it waits for.
TEST_F(QueueJobEnd, TheHelperGoesWhenTheProgramGoes) {
  for (const char* operation : {"Get-Printer-Attributes", "Create-Job", "Send-Document"}) {
    ScriptedPrinter printer;
    printer.script(operation, {Answer::closing(Connection::Stall)});
    Background program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
    ASSERT_TRUE(printer.wait_until_asked(operation, 1, 20s)) << operation;
    program.signal(SIGKILL);
    ASSERT_TRUE(program.ends_within(2s));
    EXPECT_TRUE(every_helper_ended_within(5s)) << operation;
    EXPECT_EQ(printer.asked("Cancel-Job"), 0) << "a document wholly sent is left to the printer";
  }
}

// A printer that stops in the middle of describing itself is asked again,
// on a new connection, and the job goes on.
TEST_F(QueueJobEnd, APrinterThatStopsMidAnswerIsAskedAgain) {
  ScriptedPrinter printer;
  printer.script("Get-Printer-Attributes", {Answer::closing(Connection::Stutter), Answer{}});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(printer.documents().size(), 1u);
}

// A printer that resets the connection in the middle of the document did
// not take it: a write fault, and the job created there is cancelled.
// A document that the connection held whole, or one it did not.
TEST_F(QueueJobEnd, APrinterThatResetsTheConnectionMidDocumentHasItsJobCancelled) {
  for (const std::string& message : {std::string("HI"), longest_message()}) {
    ScriptedPrinter printer;
    printer.script("Send-Document", {Answer::closing(Connection::Reset)});
    const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", message});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("(error 25)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the connection was lost while the job was sent"), std::string::npos) << run.err;
    EXPECT_TRUE(printer.wait_until_asked("Cancel-Job", 1, 5s)) << message;
    EXPECT_TRUE(printer.documents().empty());
  }
}

// A printer that closes the connection once it read the whole document
// may have the job: it is left to it.
TEST_F(QueueJobEnd, APrinterThatHangsUpAfterTheWholeDocumentKeepsTheJob) {
  ScriptedPrinter printer;
  printer.script("Send-Document", {Answer::closing(Connection::HangUp)});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(error 25)"), std::string::npos) << run.err;
  EXPECT_EQ(printer.asked("Cancel-Job"), 0);
}

// ---- The helper started first ------------------------------------------------

// The helper is started as soon as the destination is known: it finds the
// printer while the message is still being read from standard input, and
// the job is made only once it is there.
TEST_F(QueueJobEnd, TheHelperFindsThePrinterWhileTheMessageIsRead) {
  ScriptedPrinter printer;
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    close(input[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program_under_test(), "vellomar", "-P", printer.uri().c_str(), "--format=raw", "-", nullptr);
    _exit(127);
  }
  close(input[0]);
  EXPECT_TRUE(printer.wait_until_asked("Get-Printer-Attributes", 1, 10s)) << "found before the message came";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(printer.asked("Create-Job"), 0) << "no job before the message";
  ASSERT_EQ(write(input[1], "HI\n", 3), 3);
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(printer.asked("Create-Job"), 1);
  ASSERT_EQ(printer.documents().size(), 1u);
  EXPECT_NE(printer.documents()[0].find("H   H"), std::string::npos);
}

// From the menu the helper is ready before the first print and again
// after each; one that is never given a job leaves nothing at the printer,
// and does not hold the program's end.
TEST_F(QueueJobEnd, TheMenuHasAHelperReadyAndOneNeverUsedGoesAtOnce) {
  ScriptedPrinter printer;
  SessionOptions options;
  options.args = {"-P", printer.uri(), "--format=raw"};
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  EXPECT_TRUE(printer.wait_until_asked("Get-Printer-Attributes", 1, 10s)) << "ready before the first print";
  terminal.send("5");
  ASSERT_TRUE(printer.wait_until_asked("Send-Document", 1, 10s));
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  EXPECT_TRUE(printer.wait_until_asked("Get-Printer-Attributes", 3, 10s)) << "the next one ready after the job";
  const auto start = std::chrono::steady_clock::now();
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(printer.asked("Create-Job"), 1) << "the helper never used made no job";
  EXPECT_TRUE(every_helper_ended_within(5s));
}

// ---- Ctrl-C in the menu ---------------------------------------------------------

// The menu on a terminal, printing to a scripted printer.
struct MenuSession {
  explicit MenuSession(std::vector<std::string> args, const std::string& program = {}) {
    SessionOptions options;
    options.args = std::move(args);
    options.program = program;
    terminal.emplace(options);
  }
  // True once the menu is drawn again after a report or a job.
  bool menu_is_back() {
    return terminal->wait_until(
        [&] {
          return !terminal->screen_contains("ERR#") &&
                 terminal->screen_contains("Press key corresponding to function...");
        },
        10s);
  }
  std::optional<TerminalSession> terminal;
};

// A phase of a job that the printer holds (scripted), and what giving it
// up there leaves.
struct HeldPhase {
  const char* name;
  std::string operation;  // that holds the job, once asked `times`
  std::vector<Answer> answers;
  int times;
  std::vector<std::string> options;  // besides -P URI
  std::string keys;                  // typed before 5
  bool cancelled;                    // the job exists and has not had all of its document
  bool prints_again;                 // the printer takes the next job
};

void PrintTo(const HeldPhase& phase, std::ostream* out) { *out << phase.name; }

struct CtrlCInTheMenu : QueueJobEnd, ::testing::WithParamInterface<HeldPhase> {};

// Ctrl-C while the printer holds the job, in any phase of it: the job is
// given up at once (error 24, not waiting for the printer, nor for the
// helper's cancel), and the menu goes on and prints again. A key typed
// during the job, before Ctrl-C, goes with it: the report waits for its own
// answer. A job that
// exists and has not had all of its document is cancelled; one that has is
// left to the printer; no helper stays behind.
TEST_P(CtrlCInTheMenu, GivesTheJobUp) {
  const HeldPhase& c = GetParam();
  ScriptedPrinter::Setup setup;
  setup.most_copies = 1;
  ScriptedPrinter printer(setup);
  printer.script(c.operation, c.answers);
  // A cancel that gets no answer holds only the helper, which has ten
  // seconds for it.
  printer.script("Cancel-Job", {Answer::closing(Connection::Stall)});
  std::vector<std::string> args = {"-P", printer.uri()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  MenuSession menu(args);
  TerminalSession& terminal = *menu.terminal;
  ASSERT_TRUE(menu.menu_is_back());
  terminal.send(c.keys + "5");
  ASSERT_TRUE(printer.wait_until_asked(c.operation, c.times, 20s));
  if (c.answers.front().status != 0) {
    ASSERT_TRUE(terminal.wait_for_text("Ctrl-C stops waiting.", 10s)) << terminal.screen_text();
  }
  terminal.send("2\x03");
  ASSERT_TRUE(terminal.wait_for_text("** Syntax Error, ERR# 24", 5s)) << terminal.screen_text();
  ASSERT_TRUE(terminal.stays_asleep()) << "the report waits for its answer";
  EXPECT_FALSE(terminal.exited()) << terminal.screen_text();
  terminal.send("C");
  ASSERT_TRUE(menu.menu_is_back()) << terminal.screen_text();
  EXPECT_TRUE(terminal.screen_contains("<2> Width      = 80")) << terminal.screen_text();
  if (c.prints_again) {
    // A document read whole and never answered counts as received: the
    // next job's is the one more.
    const std::size_t documents_before = printer.documents().size();
    terminal.send("5");
    EXPECT_TRUE(wait_until_file([&] { return printer.documents().size() > documents_before; }, 20s));
    ASSERT_TRUE(menu.menu_is_back()) << terminal.screen_text();
    EXPECT_EQ(printer.documents().size(), documents_before + 1);
  }
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_TRUE(every_helper_ended_within(20s));
  EXPECT_EQ(printer.asked("Cancel-Job"), c.cancelled ? 1 : 0);
  const int created_when_held = c.operation == "Get-Printer-Attributes" ? 0 : 1;
  EXPECT_EQ(printer.asked("Create-Job"), created_when_held + (c.prints_again ? 1 : 0));
}

const Answer kStalled = Answer::closing(Connection::Stall);

INSTANTIATE_TEST_SUITE_P(
    Phases, CtrlCInTheMenu,
    ::testing::Values(
        // The printer found, and its state asked once the job comes.
        HeldPhase{
            "Connect", "Get-Printer-Attributes", {Answer{}, kStalled, Answer{}}, 2, {"--format=raw"}, "", false, true},
        HeldPhase{"Create", "Create-Job", {kStalled, Answer{}}, 1, {"--format=raw"}, "", false, true},
        HeldPhase{"Busy",
                  "Create-Job",
                  {Answer::refusing(0x0507, "The printer is busy.")},
                  1,
                  {"--format=raw"},
                  "",
                  false,
                  false},
        // 999 copies made here of the longest message: more than the
        // connection holds, and the printer reads none of it.
        HeldPhase{"Send",
                  "Send-Document",
                  {Answer::closing(Connection::Hold), Answer{}},
                  1,
                  {"--format=raw", "--copies=999"},
                  "4" + longest_message() + "\r",
                  true,
                  true},
        // The whole document read, and no answer.
        HeldPhase{"Sent", "Send-Document", {kStalled, Answer{}}, 1, {"--format=raw"}, "", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C while the job is followed stops the waiting, not the job, and
// says so below the menu. It drops the keys typed before it, as a
// terminal's interrupt does; a key typed after it is the menu's once the
// job is over (and its redraw takes the words away, so the second job
// shows that).
TEST_F(QueueJobEnd, CtrlCInTheMenuStopsFollowingAndKeysTypedMeanwhileStay) {
  ScriptedPrinter printer;
  printer.script("Get-Job-Attributes", {Answer::job_in_state(5)});
  MenuSession menu({"-P", printer.uri(), "--format=raw", "--wait"});
  TerminalSession& terminal = *menu.terminal;
  ASSERT_TRUE(menu.menu_is_back());
  const auto follow_job = [&](int job) {
    terminal.send("5");
    ASSERT_TRUE(terminal.wait_for_text("Ctrl-C stops waiting; the job goes on.", 20s)) << terminal.screen_text();
    ASSERT_TRUE(printer.wait_until_asked("Get-Job-Attributes", job, 10s));
  };
  ASSERT_NO_FATAL_FAILURE(follow_job(1));
  terminal.send("\x03");
  ASSERT_TRUE(terminal.wait_for_text("Stopped waiting; the job goes on at the printer.", 5s)) << terminal.screen_text();
  ASSERT_TRUE(menu.menu_is_back()) << terminal.screen_text();
  ASSERT_NO_FATAL_FAILURE(follow_job(2));
  terminal.send(
      "2\x03"
      "1");
  EXPECT_TRUE(terminal.wait_for_text("<1> Centered   = No", 5s)) << "the 1 typed after Ctrl-C\n"
                                                                 << terminal.screen_text();
  EXPECT_TRUE(terminal.screen_contains("<2> Width      = 80")) << "the 2 typed before it\n" << terminal.screen_text();
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_TRUE(every_helper_ended_within(10s));
  EXPECT_EQ(printer.asked("Cancel-Job"), 0);
  EXPECT_EQ(printer.documents().size(), 2U) << "both jobs went on at the printer";
}

// Ctrl-C while the page helper makes the pages: the job is cancelled, and
// neither helper stays behind.
TEST_F(QueueJobEnd, CtrlCInTheMenuEndsAPageHelperAtWork) {
  // The program with its queue helper, and a page helper that never
  // finishes, side by side as an installed program has them.
  const auto copy = [&](const std::string& from, const std::string& to) {
    const std::string command = "cp '" + from + "' '" + (dir / to) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  copy(VELLOMAR_BINARY, "vellomar");
  copy(VELLOMAR_QUEUE_HELPER, "vellomar-cups");
#ifdef VELLOMAR_TERMINAL_MODULE
  copy(VELLOMAR_TERMINAL_MODULE, "vellomar-curses.so");
#endif
  {
    std::ofstream script(dir / "vellomar-pdf");
    script << "#!/bin/sh\ntouch \"$0.at-work\"\nexec sleep 600\n";
  }
  ASSERT_EQ(chmod((dir / "vellomar-pdf").c_str(), 0755), 0);
  ScriptedPrinter printer;
  MenuSession menu({"-P", printer.uri(), "--format=pdf"}, dir / "vellomar");
  TerminalSession& terminal = *menu.terminal;
  ASSERT_TRUE(menu.menu_is_back());
  terminal.send("5");
  ASSERT_TRUE(wait_until_file([&] { return access((dir / "vellomar-pdf.at-work").c_str(), F_OK) == 0; }, 20s));
  terminal.send("\x03");
  ASSERT_TRUE(terminal.wait_for_text("** Syntax Error, ERR# 24", 5s)) << terminal.screen_text();
  terminal.send("C");
  ASSERT_TRUE(menu.menu_is_back()) << terminal.screen_text();
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_TRUE(every_helper_ended_within(10s)) << "the page helper too";
  EXPECT_TRUE(printer.wait_until_asked("Cancel-Job", 1, 10s));
  EXPECT_TRUE(printer.documents().empty());
}

// With redirected input, Ctrl-C is a key like the others: the one typed
// during the job gives it up, and the keys after it answer the report and
// end the program; the end of the input during a job ends nothing before
// the job does.
TEST_F(QueueJobEnd, CtrlCAndTheEndOfRedirectedInputDuringAJob) {
  ScriptedPrinter printer;
  printer.script("Create-Job", {Answer::closing(Connection::Stall)});
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const std::string out = dir / "out.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], 0);
    close(input[1]);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    execl(program_under_test(), "vellomar", "-P", printer.uri().c_str(), "--format=raw", nullptr);
    _exit(127);
  }
  close(input[0]);
  ASSERT_EQ(write(input[1], "5", 1), 1);
  ASSERT_TRUE(printer.wait_until_asked("Create-Job", 1, 20s));
  ASSERT_EQ(write(input[1],
                  "\x03"
                  "C6",
                  3),
            3);
  close(input[1]);
  int status = 0;
  ASSERT_TRUE(wait_until_file([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string transcript = read_file(out);
  EXPECT_NE(transcript.find("** Syntax Error, ERR# 24 \n"), std::string::npos) << transcript;
  const std::string menu_end = "Press key corresponding to function...";
  EXPECT_NE(transcript.find(menu_end, transcript.find("ERR# 24")), std::string::npos) << "C went on to the menu\n"
                                                                                      << transcript;
  EXPECT_EQ(transcript.find(" in module "), std::string::npos) << "no quit\n" << transcript;
  EXPECT_TRUE(every_helper_ended_within(10s));

  // The input ends as the job begins; the job, followed to its end, is
  // done first.
  ScriptedPrinter following;
  following.script("Get-Job-Attributes", {Answer::job_in_state(5), Answer::job_in_state(5), Answer{}});
  const ProcessResult run = run_program(dir.path(), {"-P", following.uri(), "--format=raw", "--wait"}, "5");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(following.asked("Get-Job-Attributes"), 3);
  EXPECT_EQ(following.documents().size(), 1u);
  EXPECT_EQ(following.asked("Cancel-Job"), 0);
}

// ---- A job a page -------------------------------------------------------------

// A printer that takes JPEG pages only, one document a job, A4.
ScriptedPrinter::Setup jpeg_printer() {
  ScriptedPrinter::Setup setup;
  setup.formats = {"image/jpeg"};
  setup.several_documents = false;
  return setup;
}

// A message of `bands` bands at 80 columns: nine of them fill an A4 page.
std::string message_of_bands(int bands) {
  std::string message;
  for (int i = 0; i < bands; ++i) message += (i > 0 ? " " : "") + std::string(8, 'W');
  return message;
}

// Every page's job is followed until it is printed.
TEST_F(QueueJobEnd, AJobAPageIsFollowedPageByPage) {
  ScriptedPrinter printer(jpeg_printer());
  printer.script_job(8, {Answer::job_in_state(5), Answer::job_in_state(5), Answer{}});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--wait", message_of_bands(20)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(printer.asked("Create-Job"), 3);
  EXPECT_EQ(printer.documents().size(), 3u);
  EXPECT_GE(printer.asked("Get-Job-Attributes"), 5) << "page 2's job asked after until printed, and the others";
}

// Each page's job waits its turn as the first does: a busy answer, then a
// 503 after which the printer closes the connection, then it is taken; the
// user is told once.
TEST_F(QueueJobEnd, EachPagesJobWaitsForABusyPrinterAsTheFirstDoes) {
  ScriptedPrinter printer(jpeg_printer());
  Answer unavailable = Answer::refusing(0x0502, "Service unavailable.");
  unavailable.connection = Connection::Close;
  printer.script("Create-Job", {Answer{}, Answer::refusing(0x0507, "The printer is busy."), unavailable, Answer{}});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--wait", message_of_bands(10)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(printer.asked("Create-Job"), 4);
  EXPECT_EQ(printer.documents().size(), 2u) << "no page lost";
  const std::string busy = "the printer is busy printing another job; waiting";
  EXPECT_NE(run.err.find(busy), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(busy), run.err.rfind(busy)) << "told once: " << run.err;
}

// A page that the printer does not print is named, with the ones that did,
// and the job fails; the other pages still go.
TEST_F(QueueJobEnd, APageLostAtThePrinterIsNamed) {
  ScriptedPrinter printer(jpeg_printer());
  printer.script_job(8, {Answer::job_in_state(5), Answer::job_in_state(8, "out of toner")});
  ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--wait", message_of_bands(20)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(error 57): page 2 of 3 did not print (out of toner); pages 1 and 3 printed"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(printer.documents().size(), 3u);

  // Without --wait, a page's job that the printer refuses in its answer.
  ScriptedPrinter refusing(jpeg_printer());
  Answer aborted = Answer::job_in_state(8, "the page is too large");
  refusing.script("Send-Document", {Answer{}, aborted, Answer{}});
  run = run_program(dir.path(), {"-P", refusing.uri(), message_of_bands(20)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("page 2 of 3 did not print (the page is too large); pages 1 and 3 went to the printer"),
            std::string::npos)
      << run.err;

  // A page's job that cannot be created ends the job: the pages after it
  // are not sent.
  ScriptedPrinter forbidding(jpeg_printer());
  forbidding.script("Create-Job", {Answer{}, Answer::refusing(0x0401, "Not allowed.")});
  run = run_program(dir.path(), {"-P", forbidding.uri(), message_of_bands(20)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(error 70): pages 2 and 3 of 3 did not print (Not allowed.); page 1 went to the printer"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(forbidding.documents().size(), 1u);
}

// ---- A job followed (--wait) ------------------------------------------------

// The printer's state changes while the job waits there: every new state
// is told as it comes, and the wait goes on until the job is printed.
TEST_F(QueueJobEnd, AFollowedJobIsToldEachNewStateAndEndsWhenPrinted) {
  ScriptedPrinter printer;
  const Answer processing = Answer::job_in_state(5);
  const Answer empty_tray = Answer::printer_reasons({"media-empty-error"});
  const Answer jammed = Answer::printer_reasons({"media-jam-error"});
  printer.script("Get-Printer-Attributes", {Answer{}, empty_tray, empty_tray, jammed, jammed, Answer{}});
  printer.script("Get-Job-Attributes", {processing, processing, processing, processing, processing, Answer{}});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "--wait", "HI"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("the paper tray is empty"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the paper is jammed"), std::string::npos) << run.err;
  EXPECT_EQ(printer.asked("Get-Job-Attributes"), 6);
  EXPECT_EQ(printer.asked("Cancel-Job"), 0);
}

// Ctrl-C while the printer's state keeps changing ends the wait within a
// second, and leaves the job to the printer.
TEST_F(QueueJobEnd, CtrlCEndsTheWaitAmidNotices) {
  ScriptedPrinter printer;
  printer.script(
      "Get-Printer-Attributes",
      {Answer{}, Answer::printer_reasons({"media-empty-error"}), Answer::printer_reasons({"media-jam-error"}),
       Answer::printer_reasons({"door-open-error"}), Answer::printer_reasons({"toner-empty-error"})});
  printer.script("Get-Job-Attributes", {Answer::job_in_state(5)});
  Background program(dir.path(), {"-P", printer.uri(), "--format=raw", "--wait", "HI"});
  ASSERT_TRUE(printer.wait_until_asked("Get-Job-Attributes", 3, 20s));
  program.signal(SIGINT);
  EXPECT_TRUE(program.ends_within(1s));
  EXPECT_EQ(program.wait_exit(), 128 + SIGINT);
  EXPECT_NE(program.err.find("stopped waiting; the job goes on at the printer"), std::string::npos) << program.err;
  EXPECT_EQ(printer.asked("Cancel-Job"), 0);
}

// The scheduler restarts while the job is followed: the helper reaches it
// again and goes on following the job, which prints once its queue goes
// on. No write fault, and the job is not sent twice.
TEST_F(QueueJobEnd, ASchedulerRestartedDuringTheWaitIsReachedAgain) {
  prctl(PR_SET_CHILD_SUBREAPER, 0);  // the scheduler's children are its own
  SocketPrinter device;
  PrintService service;
  service.add_raw_queue("office", device.uri());
  service.run_client("/usr/sbin/cupsdisable office");
  // A home of its own: the scheduler's shutdown ends every process whose
  // environment names the scheduler's directory.
  Background program(dir.path(), {"-P", "office", "--wait", "HI"},
                     {"CUPS_SERVER=" + service.server(), "HOME=" + dir.path(), "PRINTER", "LPDEST"});
  ASSERT_TRUE(wait_until_file([&] { return service.job_attributes(1)["job-state"] == "pending"; }));
  std::this_thread::sleep_for(1500ms);  // it is followed
  service.shut_down();
  std::this_thread::sleep_for(1500ms);  // the helper finds it gone
  service.start();
  service.run_client("/usr/sbin/cupsenable office");
  ASSERT_TRUE(device.wait_for_jobs(1, 30s));
  ASSERT_TRUE(program.ends_within(30s)) << program.err << service.error_log();
  EXPECT_EQ(program.wait_exit(), 0) << program.err;
  EXPECT_EQ(program.err.find("fault"), std::string::npos) << program.err;
  EXPECT_EQ(device.jobs().size(), 1u);
}

// An answer the printer gives that libcups cannot read (a value longer
// than IPP's 32767 bytes) is told as what it is, not in the words of
// another call's errno.
TEST_F(QueueJobEnd, AnAnswerThatCannotBeReadIsToldSo) {
  ScriptedPrinter printer;
  Answer oversized;
  oversized.oversized_job_message = 40000;
  printer.script("Create-Job", {oversized});
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellomar: " + printer.uri() +
                         ": device I/O error (error 57): the destination's answer could not be read\n");
}

// What the printer says, in plain words: a job cancelled while it is
// followed is told by its own reason, not by what its printer says
// meanwhile; a printer that lists no formats says so.
TEST_F(QueueJobEnd, ThePrintersWordsForWhatBecameOfTheJob) {
  ScriptedPrinter cancelling;
  Answer cancelled = Answer::job_in_state(7, "Canceled by root");
  cancelled.job_printer_message = "Printing page 1";
  cancelling.script("Get-Job-Attributes", {cancelled});
  const ProcessResult run = run_program(dir.path(), {"-P", cancelling.uri(), "--format=raw", "--wait", "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("job 7: device I/O error (error 57): Canceled by root\n"), std::string::npos) << run.err;

  ScriptedPrinter::Setup no_formats;
  no_formats.formats.clear();
  ScriptedPrinter silent(no_formats);
  const ProcessResult none = run_program(dir.path(), {"-P", silent.uri(), "HI"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "vellomar: " + silent.uri() +
                          ": device I/O error (error 57): the printer lists no document format it takes; it was asked "
                          "for application/pdf, image/pwg-raster or image/jpeg\n");
}

}  // namespace
}  // namespace e2e
