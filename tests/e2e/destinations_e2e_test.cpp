// SPDX-License-Identifier: MIT
// Every destination lp reaches, reached as lp reaches it: printers that
// DNS-SD finds on a network of the tests' own, with no queue; their service
// addresses; the user's saved options; copies; destinations that want a
// password; a printer busy with another job; and what a printer says of a
// job it was sent.

#include <cups/ipp.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/local_network.hpp"
#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/pdf_rows.hpp"
#include "support/scripted_printer.hpp"
#include "support/temp_dir.hpp"

namespace e2e {
namespace {

using testing_support::all_rows;
using testing_support::job_rows;
using testing_support::non_blank;
using testing_support::pdf_pages;
using testing_support::PdfPage;
using testing_support::ScriptedPrinter;
using testing_support::TempDir;
using Answer = ScriptedPrinter::Answer;
using Connection = ScriptedPrinter::Answer::Connection;

constexpr double kMargin = 18;

// The bytes a line printer gets of the same banner.
std::string raw_bytes(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"-o", "raw.txt"});
  EXPECT_EQ(run_program(dir.path(), args).status, 0);
  return testing_support::read_file(dir / "raw.txt");
}

// No controlling terminal: nobody can be asked for a password.
void without_terminal() { setsid(); }

// ---- Printers that DNS-SD finds -------------------------------------------

struct OnTheLocalNetwork : ::testing::Test {
  void SetUp() override {
    if (const std::string why = LocalNetwork::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    network = std::make_unique<LocalNetwork>();
  }
  // The program inside the network, as a client of the service.
  ProcessResult vellomar(const PrintService& service, const std::vector<std::string>& args) {
    const auto enter = network->entry();
    return run_program(dir.path(), args, "", service.client_env(), [enter] {
      enter();
      without_terminal();
    });
  }
  // Waits until the service lists the printer among what it finds (lpstat -e).
  bool found(PrintService& service, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (service.run_client("/usr/bin/lpstat -e").find(name) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  std::unique_ptr<LocalNetwork> network;
  TempDir dir;
};

TEST_F(OnTheLocalNetwork, APrinterFoundWithNoQueuePrintsByItsName) {
  const DriverlessPrinter printer(
      DriverlessOptions{"application/pdf,image/pwg-raster", "Study Printer", network.get(), ""});
  PrintService service(PrintServiceOptions{network.get(), true, false});
  ASSERT_TRUE(found(service, printer.queue_name())) << service.run_client("/usr/bin/lpstat -l -e");
  ASSERT_EQ(service.run_client("/usr/bin/lpstat -p").find(printer.queue_name()), std::string::npos)
      << "no queue before the first job";

  const ProcessResult run = vellomar(service, {"-P", printer.queue_name(), "HELLO"});
  ASSERT_EQ(run.status, 0) << run.err << service.error_log();
  ASSERT_TRUE(printer.wait_for_documents(1, 30s)) << service.run_client("/usr/bin/lpstat -l -t") << service.error_log();
  const std::vector<PdfPage> pages = pdf_pages(printer.documents()[0].second, kMargin);
  EXPECT_EQ(all_rows(pages), non_blank(job_rows(raw_bytes(dir, {"HELLO"}))));
}

// The address lpstat -l -e shows: resolved by DNS-SD and reached directly,
// with TLS for ipps.
TEST_F(OnTheLocalNetwork, ServiceAddressesAreResolvedAndReachedDirectly) {
  const DriverlessPrinter printer(DriverlessOptions{"application/pdf", "Hall Printer", network.get(), ""});
  PrintService service(PrintServiceOptions{network.get(), true, false});
  ASSERT_TRUE(found(service, printer.queue_name()));
  std::size_t documents = 0;
  for (const std::string scheme : {"ipp", "ipps"}) {
    const ProcessResult run = vellomar(service, {"-P", printer.service_uri(scheme), "DIRECT"});
    ASSERT_EQ(run.status, 0) << scheme << ": " << run.err;
    ASSERT_TRUE(printer.wait_for_documents(++documents, 30s)) << scheme;
    EXPECT_EQ(all_rows(pdf_pages(printer.documents().back().second, kMargin)),
              non_blank(job_rows(raw_bytes(dir, {"DIRECT"}))))
        << scheme;
  }
  EXPECT_EQ(service.run_client("/usr/bin/lpstat -W all -o"), "") << "no job went through the print service";
}

// A name nobody announces is unknown once the resolver gives up on it
// (libcups's DNS-SD resolution, which takes seconds).
TEST_F(OnTheLocalNetwork, AServiceNobodyAnnouncesIsUnknown) {
  const DriverlessPrinter printer(DriverlessOptions{"application/pdf", "Hall Printer", network.get(), ""});
  PrintService service(PrintServiceOptions{network.get(), true, false});
  ASSERT_TRUE(found(service, printer.queue_name())) << "DNS-SD works on the network";
  const std::string nobody = "ipp://Nobody%20Here._ipp._tcp.local/";
  const ProcessResult run = vellomar(service, {"-P", nobody, "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("vellomar: " + nobody + ": device unavailable (error 68)", 0), 0u) << run.err;
}

// ---- Passwords -------------------------------------------------------------

struct WithPasswords : OnTheLocalNetwork {
  void SetUp() override {
    OnTheLocalNetwork::SetUp();
    if (IsSkipped()) return;
    network->add_password_service("cups", "sesame");
    network->add_password_service("vellomar-printer", "sesame");
  }
  SessionOptions on_terminal(const PrintService& service, std::vector<std::string> args) {
    SessionOptions options;
    options.directory = dir.path();
    options.args = std::move(args);
    options.extra_env = service.client_env();
    options.before_exec = network->entry();
    return options;
  }
};

// A queue whose jobs need the user's password, from the command line on a
// terminal: asked as lp asks, with nothing echoed, then printed; with no
// terminal the job fails at once.
TEST_F(WithPasswords, AQueueAsksOnTheTerminalAsLpDoes) {
  SocketPrinter printer(*network);
  PrintService service(PrintServiceOptions{network.get(), false, true});
  service.add_raw_queue("locked", printer.uri());

  TerminalSession terminal(on_terminal(service, {"-P", "locked", "SECRET"}));
  ASSERT_TRUE(terminal.wait_for_text("Password for root on 127.0.0.1?", 10s)) << terminal.screen_text();
  terminal.send("sesame\r");
  EXPECT_EQ(terminal.wait_exit(20s), 0) << terminal.screen_text() << service.error_log();
  EXPECT_FALSE(terminal.screen_contains("sesame")) << "the password is not echoed";
  ASSERT_TRUE(printer.wait_for_jobs(1, 30s)) << service.run_client("/usr/bin/lpstat -l -t -W all -o");
  EXPECT_EQ(printer.jobs()[0], raw_bytes(dir, {"SECRET"}));

  const ProcessResult run = vellomar(service, {"-P", "locked", "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellomar: locked: permission denied (error 70): no password was given\n");
}

// Whether the text is anywhere in the writable memory of the process (its
// heap, stack and data), but right after `unless_after`; nothing when the
// memory cannot be read.
std::optional<bool> memory_holds(pid_t pid, const std::string& text, const std::string& unless_after = "") {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (!maps || memory < 0) return std::nullopt;
  bool found = false;
  bool read_any = false;
  for (std::string line; !found && std::getline(maps, line);) {
    unsigned long from = 0;
    unsigned long to = 0;
    char permissions[5] = "";
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, permissions) != 3 || permissions[1] != 'w') continue;
    // A sanitizer's shadow memory, terabytes reserved, holds no text.
    if (to - from > (1UL << 30)) continue;
    std::string bytes(to - from, '\0');
    const ssize_t n = pread(memory, bytes.data(), bytes.size(), static_cast<off_t>(from));
    if (n <= 0) continue;
    read_any = true;
    bytes.resize(static_cast<std::size_t>(n));
    for (auto at = bytes.find(text); !found && at != std::string::npos; at = bytes.find(text, at + 1))
      found = unless_after.empty() || at < unless_after.size() ||
              bytes.compare(at - unless_after.size(), unless_after.size(), unless_after) != 0;
  }
  ::close(memory);
  if (!read_any) return std::nullopt;
  return found;
}

// The program's helper for the job, once it runs.
pid_t helper_of(pid_t program) {
  std::ifstream children("/proc/" + std::to_string(program) + "/task/" + std::to_string(program) + "/children");
  pid_t helper = -1;
  children >> helper;
  return helper;
}

// Once the job has it, the password is nowhere in the program, nor in its
// helper (which keeps no core either), however long the job goes on. (libcups
// keeps the credentials of a connection that answered a password, as
// "USER:PASSWORD", for the requests that follow on it.)
TEST_F(WithPasswords, ThePasswordIsForgottenOnceTheJobHasIt) {
  PrintService service(PrintServiceOptions{network.get(), false, true});
  const ReservedPort nobody(network.get());  // nobody takes the queue's jobs there
  service.add_raw_queue("locked", "socket://127.0.0.1:" + std::to_string(nobody.number()));
  TerminalSession terminal(on_terminal(service, {"-P", "locked", "--wait", "SECRET"}));
  ASSERT_TRUE(terminal.wait_for_text("Password for root on 127.0.0.1?", 10s)) << terminal.screen_text();
  terminal.send("sesame\r");
  ASSERT_TRUE(terminal.wait_for_text("waiting for the job to be printed", 20s)) << terminal.screen_text();
  const pid_t helper = helper_of(terminal.pid());
  ASSERT_GT(helper, 0);
  std::ifstream limits("/proc/" + std::to_string(helper) + "/limits");
  std::string line;
  while (std::getline(limits, line) && line.rfind("Max core file size", 0) != 0) {
  }
  EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
  for (const pid_t process : {terminal.pid(), helper}) {
    const std::optional<bool> holds = memory_holds(process, "sesame", "root:");
    if (!holds) GTEST_SKIP() << "the memory of process " << process << " cannot be read here";
    EXPECT_FALSE(*holds) << (process == helper ? "the helper" : "the program") << " holds the password";
  }
  terminal.signal(SIGINT);
  terminal.wait_exit(10s);
}

// A password the destination does not take is asked for again, three times
// in all, as lp asks; then the job fails in those words, not as if none
// had been given.
TEST_F(WithPasswords, AWrongPasswordIsAskedForThreeTimes) {
  SocketPrinter printer(*network);
  PrintService service(PrintServiceOptions{network.get(), false, true});
  service.add_raw_queue("locked", printer.uri());
  TerminalSession terminal(on_terminal(service, {"-P", "locked", "SECRET"}));
  const std::string prompt = "Password for root on 127.0.0.1?";
  const auto prompts = [&] {
    const std::string screen = terminal.screen_text();
    int count = 0;
    for (auto at = screen.find(prompt); at != std::string::npos; at = screen.find(prompt, at + 1)) ++count;
    return count;
  };
  for (int asked = 1; asked <= 3; ++asked) {
    ASSERT_TRUE(terminal.wait_until([&] { return prompts() == asked; }, 10s)) << asked << terminal.screen_text();
    terminal.send("wrong\r");
  }
  EXPECT_EQ(terminal.wait_exit(20s), 1) << terminal.screen_text();
  EXPECT_EQ(prompts(), 3);
  std::string screen = terminal.screen_text();
  std::erase(screen, '\n');  // the terminal wraps the line
  EXPECT_NE(screen.find("vellomar: locked: permission denied (error 70): the destination did not take the password"),
            std::string::npos)
      << terminal.screen_text();
  EXPECT_TRUE(printer.jobs().empty());
}

// A printer by its address that wants a password, from the menu: asked on
// the program's screen, below the menu; Esc gives up (error 70), the right
// password prints.
TEST_F(WithPasswords, APrinterByAddressAsksOnTheMenusScreen) {
  const DriverlessPrinter printer(
      DriverlessOptions{"application/pdf", "Locked Printer", network.get(), "vellomar-printer"});
  PrintService service(PrintServiceOptions{network.get(), false, false});
  TerminalSession terminal(on_terminal(service, {"-P", printer.uri()}));
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  terminal.send("4open\r5");
  ASSERT_TRUE(terminal.wait_for_text("Password for root on localhost?", 15s)) << terminal.screen_text();
  terminal.send("\x1b");
  ASSERT_TRUE(terminal.wait_for_text("ERR# 70", 10s)) << terminal.screen_text();
  terminal.send("C");
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  terminal.send("5");
  ASSERT_TRUE(terminal.wait_for_text("Password for root on localhost?", 15s)) << terminal.screen_text();
  terminal.send("sesame\r");
  ASSERT_TRUE(printer.wait_for_documents(1, 30s)) << terminal.screen_text();
  ASSERT_TRUE(terminal.wait_until_waiting_for_key(10s));
  EXPECT_FALSE(terminal.screen_contains("sesame"));
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);

  const ProcessResult run = vellomar(service, {"-P", printer.uri(), "HI"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellomar: " + printer.uri() + ": permission denied (error 70): no password was given\n");
}

// ---- Saved options and copies ---------------------------------------------

// The user's lpoptions and an instance's options apply to the job; what the
// command line says wins over them.
TEST(SavedOptions, ApplyToTheJobUnlessTheCommandLineSaysOtherwise) {
  const struct {
    std::vector<std::string> args;
    const char* media;
    const char* copies;
    double height;
  } cases[] = {
      {{"-P", "office", "HI"}, "na_legal_8.5x14in", "1", 1008},
      {{"-P", "office/two", "HI"}, "na_legal_8.5x14in", "2", 1008},
      {{"-P", "office/two", "--media=A4", "--copies=3", "HI"}, "iso_a4_210x297mm", "3", 841.89},
  };
  // A printer and scheduler for each case, so that each case's job is job 1.
  std::vector<std::unique_ptr<DriverlessPrinter>> printers;
  std::vector<std::unique_ptr<PrintService>> services;
  TempDir dir;
  for (const auto& c : cases) {
    printers.push_back(std::make_unique<DriverlessPrinter>("application/pdf,image/pwg-raster"));
    services.push_back(std::make_unique<PrintService>());
    PrintService& service = *services.back();
    service.add_driverless_queue("office", printers.back()->uri());
    mkdir((service.home() + "/.cups").c_str(), 0700);
    std::ofstream(service.home() + "/.cups/lpoptions")
        << "Dest office media=na_legal_8.5x14in\nDest office/two copies=2 media=na_legal_8.5x14in\n";
    const ProcessResult run = run_program(dir.path(), c.args, "", service.client_env());
    ASSERT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string what = c.args[1] + (c.args.size() > 3 ? " " + c.args[2] : "");
    auto attributes = services[i]->job_attributes(1);
    EXPECT_EQ(attributes["media"], c.media) << what;
    EXPECT_EQ(attributes.count("copies") != 0 ? attributes["copies"] : "1", c.copies) << what;
    ASSERT_TRUE(printers[i]->wait_for_documents(1, 30s)) << what << services[i]->error_log();
    const std::vector<PdfPage> pages = pdf_pages(printers[i]->documents().back().second, kMargin);
    ASSERT_FALSE(pages.empty()) << what;
    EXPECT_NEAR(pages[0].height, c.height, 0.5) << what;
  }
}

TEST(Copies, APrinterByAddressGetsThemAsTheJobsCopies) {
  const DriverlessPrinter printer("application/pdf");
  TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--copies=4", "HI"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(printer.job_attributes(1)["copies"], "4");
}

// ---- A busy printer ----------------------------------------------------------

// Where a process and its children wait, for a failure's message:
// "1234 vellomar poll_schedule_timeout; 1240 vellomar-cups ...".
std::string waits_of(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string comm = testing_support::read_file(proc + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  std::string text = std::to_string(pid) + " " + comm + " " + testing_support::read_file(proc + "/wchan");
  std::istringstream children(testing_support::read_file(proc + "/task/" + std::to_string(pid) + "/children"));
  for (pid_t child = 0; children >> child;) text += "; " + waits_of(child);
  return text;
}

// The printer takes one job at a time: while it is kept busy with the
// first of banners sent back to back, the next waits its turn, says so
// once, and prints when the printer is done; one whose user gives up
// (Ctrl-C) is error 24 and leaves nothing behind.
TEST(BusyPrinter, TheNextBannerWaitsItsTurnOrIsGivenUp) {
  const DriverlessPrinter printer("application/pdf");
  TempDir dir;
  const std::string busy = "vellomar: " + printer.uri() + ": the printer is busy printing another job; waiting\n";
  auto printing = printer.keep_busy();
  ASSERT_EQ(run_program(dir.path(), {"-P", printer.uri(), "FIRST"}).status, 0);
  Background second(dir.path(), {"-P", printer.uri(), "SECOND"});
  Background third(dir.path(), {"-P", printer.uri(), "THIRD"});
  ASSERT_TRUE(second.wait_for_error(busy, 10s)) << second.err << "; waiting: " << waits_of(second.pid)
                                                << "; the first job is " << printer.job_attributes(1)["job-state"];
  ASSERT_TRUE(third.wait_for_error(busy, 10s)) << third.err << "; waiting: " << waits_of(third.pid);
  kill(third.pid, SIGINT);
  EXPECT_EQ(third.wait_exit(), 1);
  EXPECT_EQ(third.err, busy + "vellomar: " + printer.uri() +
                           ": printer not ready (error 24): gave up waiting for the busy printer\n");

  printing.reset();
  EXPECT_EQ(second.wait_exit(), 0) << second.err;
  EXPECT_EQ(second.err, busy) << "told once";
  ASSERT_TRUE(printer.wait_for_documents(2));
  EXPECT_EQ(all_rows(pdf_pages(printer.documents()[1].second, kMargin)),
            non_blank(job_rows(raw_bytes(dir, {"SECOND"}))));
  EXPECT_EQ(printer.job_attributes(3).count("job-state"), 0u) << "no third job was made";
  EXPECT_EQ(printer.documents().size(), 2u);
}

// A printer that closes its idle connection while the job waits its turn
// is reached again, and the wait goes on: the job prints.
TEST(BusyPrinter, AConnectionClosedDuringTheWaitIsOpenedAgain) {
  // Busy, and the connection closed a moment after, as a printer closes an
  // idle keep-alive connection; then a request read and the connection
  // closed with no answer, as when the printer closes it just as the
  // request comes; then the job is taken.
  ScriptedPrinter printer;
  Answer busy = Answer::refusing(IPP_STATUS_ERROR_BUSY);
  busy.connection = Connection::CloseWhenIdle;
  printer.script("Create-Job", {busy, Answer::closing(Connection::HangUp), Answer{}});
  TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vellomar: " + printer.uri() + ": the printer is busy printing another job; waiting\n");
  EXPECT_EQ(printer.asked("Create-Job"), 3);
  EXPECT_EQ(printer.documents().size(), 1u);
}

// From the menu the wait is told on the screen, and Ctrl-C gives it up:
// error 24, and the menu goes on.
TEST(BusyPrinter, TheMenuTellsOfTheWaitAndCtrlCGivesItUp) {
  const DriverlessPrinter printer("application/pdf");
  TempDir dir;
  const auto printing = printer.keep_busy();
  ASSERT_EQ(run_program(dir.path(), {"-P", printer.uri(), "FIRST"}).status, 0);
  SessionOptions options;
  options.directory = dir.path();
  options.args = {"-P", printer.uri()};
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  terminal.send("4second\r5");
  ASSERT_TRUE(terminal.wait_for_text("Ctrl-C stops waiting.", 10s)) << terminal.screen_text();
  EXPECT_TRUE(terminal.screen_contains("The printer is busy printing another job; waiting."));
  terminal.send("\x03");
  ASSERT_TRUE(terminal.wait_for_text("ERR# 24", 5s)) << terminal.screen_text();
  terminal.send("C");
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(printer.job_attributes(2).count("job-state"), 0u) << "no second job was made";
}

// ---- What the printer says of a job -------------------------------------------

// The failure of a job the printer made is told by its name: the printer
// and the job's id.
TEST(PrinterAnswers, AJobItAbortsOrCancelsIsError57InItsWords) {
  TempDir dir;
  const std::string words = "out of toner, for the test";
  const struct {
    Answer answer;
    int status;
    std::string err;
  } cases[] = {
      {Answer{}, 0, ""},
      {Answer::job_in_state(IPP_JSTATE_ABORTED, words), 1, ": device I/O error (error 57): " + words + "\n"},
      {Answer::job_in_state(IPP_JSTATE_CANCELED, words), 1, ": device I/O error (error 57): " + words + "\n"},
      {Answer::closing(Connection::HangUp), 1,
       ": write fault (error 25): the connection was lost after the whole job was sent; the printer may have it"},
  };
  for (const auto& c : cases) {
    ScriptedPrinter printer;
    printer.script("Send-Document", {c.answer});
    const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind("vellomar: " + printer.uri() + " job 7" + c.err, 0), 0u) << run.err;
    }
    ASSERT_EQ(printer.documents().size(), 1u);
    EXPECT_EQ(printer.documents()[0], raw_bytes(dir, {"HI"}));
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

using testing_support::ScriptedPrinter;
using Answer = ScriptedPrinter::Answer;

// ---- The printer's state, in words ---------------------------------------------

// A printer that says it cannot print now: the job is still handed over
// (exit 0), and the user is told why, once.
TEST(PrinterState, APrinterThatCannotPrintNowIsToldInWords) {
  ScriptedPrinter printer;
  printer.script("Get-Printer-Attributes", {Answer::printer_reasons({"media-empty-error", "media-low-warning"})});
  TempDir dir;
  const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "HI"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "vellomar: " + printer.uri() + ": the paper tray is empty; the job waits there\n");
  EXPECT_EQ(printer.documents().size(), 1u);
}

// An empty tray, as a person sees it on ippeveprinter's own web form: told
// when the job is sent (the printer reports it, idle), and told as it
// appears while --wait waits (the printer then warns of it as it holds the
// job); each time once, whatever suffix the printer gives it.
TEST(PrinterState, AnEmptyTrayIsToldWhenItIsAndAsItAppears) {
  const DriverlessPrinter printer("application/pdf");
  TempDir dir;
  const std::string empty = "vellomar: " + printer.uri() + ": the paper tray is empty\n";
  printer.load_paper(0);
  const ProcessResult now = run_program(dir.path(), {"-P", printer.uri(), "HI"});
  EXPECT_EQ(now.status, 0);
  EXPECT_EQ(now.err, empty);
  printer.load_paper(250);
  ASSERT_TRUE(printer.wait_for_documents(1));
  ASSERT_TRUE(wait_until_file([&] { return printer.job_attributes(1)["job-state"] == "completed"; }))
      << printer.job_attributes(1)["job-state"];

  auto printing = printer.keep_busy();
  Background waiting(dir.path(), {"-P", printer.uri(), "--wait", "HI"});
  ASSERT_TRUE(printer.wait_for_documents(2));
  printer.load_paper(0);
  // Told by the job's name, as every word about the job once it has one.
  const std::string job_empty = "vellomar: " + printer.uri() + " job 2: the paper tray is empty\n";
  ASSERT_TRUE(waiting.wait_for_error(job_empty, 20s)) << waiting.err;
  printer.load_paper(250);
  printing.reset();
  EXPECT_EQ(waiting.wait_exit(), 0) << waiting.err;
  EXPECT_EQ(waiting.err, "vellomar: " + printer.uri() + ": request id is 2\n" + job_empty) << "told once";
}

// A queue stopped with a reason (cupsdisable -r): its reason, on standard
// error from the command line, and below the menu after the job.
TEST(PrinterState, AStoppedQueueGivesItsReason) {
  SocketPrinter printer;
  PrintService service;
  service.add_raw_queue("office", printer.uri());
  service.run_client("/usr/sbin/cupsdisable -r 'Out of paper - tray 2' office");
  TempDir dir;
  const std::string told = "the queue is stopped (Out of paper - tray 2); the job waits there";
  const ProcessResult run = run_program(dir.path(), {"-P", "office", "HI"}, "", service.client_env());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vellomar: office: " + told + "\n");

  SessionOptions options;
  options.directory = dir.path();
  options.args = {"-P", "office"};
  options.extra_env = service.client_env();
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_until_waiting_for_key());
  terminal.send("4hi\r5");
  ASSERT_TRUE(terminal.wait_for_text("The queue is stopped (Out of paper - tray 2); the job waits there.", 10s))
      << terminal.screen_text();
  EXPECT_EQ(terminal.row(18), "The queue is stopped (Out of paper - tray 2); the job waits there.")
      << "below the menu drawn again";
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  EXPECT_NE(service.run_client("/usr/bin/lpstat -o office").find("office-2"), std::string::npos) << "both jobs wait";
}

// ---- A job followed to paper (--wait) ---------------------------------------------

// A queue: the job is followed until the scheduler has printed it; its
// request id is told as lp tells it.
TEST(FollowedJob, EndsWhenTheQueueHasPrintedIt) {
  TempDir dir;
  SocketPrinter printer;
  PrintService service;
  service.add_raw_queue("office", printer.uri());
  const ProcessResult run = run_program(dir.path(), {"-P", "office", "--wait", "HI"}, "", service.client_env());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vellomar: office: request id is office-1\n");
  EXPECT_EQ(printer.jobs().size(), 1u) << "on paper before the program ends";
  EXPECT_NE(service.completed_jobs().find("office-1"), std::string::npos);
}

TEST(FollowedJob, EndsWhenThePrinterSaysWhatBecameOfIt) {
  TempDir dir;
  const std::string words = "the fuser failed, for the test";
  const Answer printing = Answer::job_in_state(IPP_JSTATE_PROCESSING);
  const struct {
    std::vector<Answer> looks;
    int status;
    std::string err;
  } cases[] = {
      {{Answer{}}, 0, ""},
      // Aborted after two looks at it.
      {{printing, printing, Answer::job_in_state(IPP_JSTATE_ABORTED, words)},
       1,
       ": device I/O error (error 57): " + words + "\n"},
  };
  for (const auto& c : cases) {
    ScriptedPrinter printer;
    printer.script("Get-Job-Attributes", c.looks);
    const ProcessResult run = run_program(dir.path(), {"-P", printer.uri(), "--format=raw", "--wait", "HI"});
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string request = "vellomar: " + printer.uri() + ": request id is 7\n";
    EXPECT_EQ(run.err, c.err.empty() ? request : request + "vellomar: " + printer.uri() + " job 7" + c.err);
    EXPECT_GE(printer.asked("Get-Job-Attributes"), 1) << "it asked after the job";
  }
}

// Ctrl-C stops the waiting, not the job: said so, and the program ends as
// Ctrl-C ends it.
TEST(FollowedJob, CtrlCStopsTheWaitingNotTheJob) {
  ScriptedPrinter printer;
  printer.script("Get-Job-Attributes", {Answer::job_in_state(IPP_JSTATE_PROCESSING)});
  TempDir dir;
  Background waiting(dir.path(), {"-P", printer.uri(), "--format=raw", "--wait", "HI"});
  ASSERT_TRUE(wait_until_file([&] { return printer.asked("Get-Job-Attributes") >= 1; }));
  kill(waiting.pid, SIGINT);
  EXPECT_EQ(waiting.wait_exit(), 128 + SIGINT);
  EXPECT_EQ(waiting.err, "vellomar: " + printer.uri() + ": request id is 7\nvellomar: " + printer.uri() +
                             " job 7: stopped waiting; the job goes on at the printer\n");
  EXPECT_EQ(printer.asked("Cancel-Job"), 0) << "the job goes on";
}

}  // namespace
}  // namespace e2e
