// SPDX-License-Identifier: MIT
// A queue job from its start to its end, through the real print-queue
// helper: cut short by the user or by the printer, followed while the
// printer's state changes and while the scheduler restarts. The printers
// are scripted where a test needs a sequence of answers, and a real
// scheduler where only one shows what happens.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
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

}  // namespace
}  // namespace e2e
