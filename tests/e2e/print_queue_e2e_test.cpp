// SPDX-License-Identifier: MIT
// Printing to a print queue of a real CUPS scheduler, which the tests start
// themselves, and whose printer the test plays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "printer/print_stream.hpp"
#include "support/first_menu.hpp"
#include "support/recording_trap.hpp"

namespace e2e {

namespace {

using testing_support::TempDir;

// What pdftotext makes of a PDF, its pages apart by form feeds.
std::string pdf_text(const std::string& pdf) {
  TempDir dir;
  std::ofstream(dir / "job.pdf", std::ios::binary) << pdf;
  std::string text;
  FILE* pipe = popen(("pdftotext -layout '" + (dir / "job.pdf") + "' - 2>/dev/null").c_str(), "r");
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// The bytes the command line leaves in a file, run in `where`.
std::string file_bytes_of(std::vector<std::string> args, const std::string& where) {
  args.insert(args.begin(), {"-o", "expected.txt"});
  EXPECT_EQ(run_program(where, args).status, 0);
  return read_file(where + "/expected.txt");
}

std::string without_ctrl_z(std::string bytes) {
  std::erase(bytes, '\x1a');
  return bytes;
}

struct PrintQueue : ::testing::Test {
  void SetUp() override { service.add_raw_queue("lineprinter", printer.uri()); }

  ProcessResult vellomar(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(dir.path(), args, input, service.client_env());
  }
  // The bytes the same command line leaves in a file.
  std::string file_bytes(std::vector<std::string> args) {
    args.insert(args.begin(), {"-o", "expected.txt"});
    EXPECT_EQ(run_program(dir.path(), args).status, 0);
    return read_file(dir / "expected.txt");
  }

  SocketPrinter printer;
  PrintService service;
  TempDir dir;
};

TEST_F(PrintQueue, AJobArrivesByteExactWithoutCtrlZ) {
  const std::vector<std::vector<std::string>> commands = {
      {"HELLO WORLD"},
      {"-w", "132", "-n", "-c", "\x1a", "Ctrl-Z draws"},
  };
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::vector<std::string> args = {"-P", "lineprinter"};
    args.insert(args.end(), commands[i].begin(), commands[i].end());
    const ProcessResult run = vellomar(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(printer.wait_for_jobs(i + 1)) << service.run_client("/usr/bin/lpstat -l -t");
    EXPECT_EQ(printer.jobs()[i], without_ctrl_z(file_bytes(commands[i]))) << commands[i].back();
  }
  EXPECT_NE(without_ctrl_z(file_bytes(commands[1])), file_bytes(commands[1])) << "the case holds a Ctrl-Z";
}

// A class whose members are line printers gets what they get: the bytes,
// as lp sends them text through it.
TEST_F(PrintQueue, AClassOfRawQueuesGetsTheBytes) {
  service.run_client("/usr/sbin/lpadmin -p lineprinter -c lines");
  service.run_client("/usr/sbin/cupsenable lines");
  service.run_client("/usr/sbin/cupsaccept lines");
  const ProcessResult run = vellomar({"-P", "lines", "HI"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(printer.wait_for_jobs(1)) << service.run_client("/usr/bin/lpstat -l -t") << service.error_log();
  EXPECT_EQ(printer.jobs()[0], file_bytes({"HI"}));
  EXPECT_EQ(service.job_attributes(1)["document-format-supplied"], "application/vnd.cups-raw");
}

TEST_F(PrintQueue, TheDefaultDestination) {
  service.set_default("lineprinter");
  const std::vector<std::vector<std::string>> commands = {{"-P", "-", "HI"}, {"--printer=", "HI"}};
  for (const auto& args : commands) {
    EXPECT_EQ(vellomar(args).status, 0) << args[0];
  }
  ASSERT_TRUE(printer.wait_for_jobs(2));
  EXPECT_EQ(printer.jobs()[0], file_bytes({"HI"}));
}

// Someone at a terminal is told the job's request id, as lp tells it: the
// queue's own name and the job's number, the default destination too; a
// script's standard error stays quiet (the other tests).
TEST_F(PrintQueue, AtATerminalTheRequestIdIsTold) {
  service.set_default("lineprinter");
  SessionOptions options;
  options.directory = dir.path();
  options.args = {"-P", "-", "HI"};
  options.extra_env = service.client_env();
  TerminalSession terminal(options);
  EXPECT_EQ(terminal.wait_exit(10s), 0) << terminal.screen_text();
  EXPECT_EQ(terminal.row(0), "vellomar: default print queue: request id is lineprinter-1") << terminal.screen_text();
}

TEST_F(PrintQueue, FailuresAreNumberedErrors) {
  service.add_raw_queue("closed", printer.uri());
  service.reject_jobs("closed");
  service.add_raw_queue("locked", printer.uri());
  service.run_client("/usr/sbin/lpadmin -p locked -u allow:nobody");
  const ReservedPort reserved;
  const int nobody_listens = reserved.number();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
  } cases[] = {
      {"no such queue",
       {"-P", "nosuch", "HI"},
       {},
       "vellomar: nosuch: device unavailable (error 68): The printer or class does not exist.\n"},
      {"a queue that rejects jobs",
       {"-P", "closed", "HI"},
       {},
       "vellomar: closed: printer not ready (error 24): the queue rejects jobs\n"},
      {"a queue that does not allow the user",
       {"-P", "locked", "HI"},
       {},
       "vellomar: locked: permission denied (error 70): Not allowed to print.\n"},
      {"no scheduler",
       {"-P", "lineprinter", "HI"},
       {"CUPS_SERVER=127.0.0.1:" + std::to_string(nobody_listens)},
       "vellomar: lineprinter: printer not ready (error 24): no print service answers\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = service.client_env();
    env.insert(env.end(), c.env.begin(), c.env.end());
    const ProcessResult run = run_program(dir.path(), c.args, "", env);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
  EXPECT_TRUE(printer.jobs().empty());
}

// Text for the print service to lay out: the characters so wide that the
// columns fill the printable width (condensed at 132), lines as a line
// printer's, the margins set.
TEST_F(PrintQueue, TextJobsAreLaidOutByThePrintServiceInCondensedPrint) {
  ASSERT_EQ(vellomar({"-P", "lineprinter", "--text", "-w", "132", "WIDE"}).status, 0);
  ASSERT_TRUE(printer.wait_for_jobs(1));
  auto job = service.job_attributes(1);
  const auto format = job.count("document-format-supplied") != 0 ? job.at("document-format-supplied")
                      : job.count("document-format") != 0        ? job.at("document-format")
                                                                 : "";
  EXPECT_EQ(format, "text/plain");
  const double cpi = std::atof(job["cpi"].c_str());
  EXPECT_NEAR(cpi, 132.05 / ((21000 - 2 * 635) / 2540.0), 0.01) << "132 columns across A4 less a quarter inch a side";
  EXPECT_NEAR(std::atof(job["lpi"].c_str()), cpi * 0.6, 0.01);
  EXPECT_EQ(job["page-left"], "18") << "a quarter inch";
  EXPECT_EQ(job.count("job-name") != 0 ? job.at("job-name") : "", "vellomar WIDE");
}

// How many pages a PDF has, as pdfinfo counts them.
int pdf_page_count(const std::string& pdf) {
  TempDir dir;
  std::ofstream(dir / "job.pdf", std::ios::binary) << pdf;
  FILE* pipe = popen(("pdfinfo '" + (dir / "job.pdf") + "' 2>/dev/null").c_str(), "r");
  int pages = 0;
  char line[512];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr)
    if (std::string(line).rfind("Pages:", 0) == 0) pages = std::atoi(line + 6);
  if (pipe != nullptr) pclose(pipe);
  return pages;
}

// The longest message as text: 29 bands at 80 columns (28 words of eight
// letters and one of three, a band each), 15 at 132. The bands a page holds
// come from its printable length (the page less a quarter inch a side) at
// the lines an inch that make the columns fill its width (0.6 of the
// characters an inch), in whole bands of seven lines. The last case is 15
// words of 11 letters: each cut hard at 80 columns, and the final blank a
// band of its own, the 23rd, which would begin Legal's third page: no
// sheet of blanks comes out.
struct TextCase {
  const char* media;
  const char* width;
  int bands;  // with something on them
  int pages;
  bool blank_last_band = false;
};
constexpr TextCase kTextCases[] = {{"A4", "80", 29, 4},         {"A4", "132", 15, 1},   {"Letter", "80", 29, 4},
                                   {"Letter", "132", 15, 2},    {"Legal", "80", 29, 3}, {"Legal", "132", 15, 1},
                                   {"Legal", "80", 22, 2, true}};

std::string text_message(const TextCase& c) {
  std::string message;
  if (c.blank_last_band) {
    for (int i = 0; i < 15; ++i) message += "ZLL8015XXXX ";
    return message;
  }
  for (int i = 0; i < 28; ++i) message += "WWWWWWWW ";
  return message + "WWW";
}

// What arrived of a text job: every row once and none wrapped, no band cut
// by a page, no blank page, and as many pages as the bands need.
void expect_whole_bands(const std::string& pdf, const TextCase& c) {
  const std::string what = std::string(c.media) + " at " + c.width;
  const std::string text = pdf_text(pdf);
  int rows = 0;
  int blank_pages = 0;
  int page = 0;
  // pdftotext ends every page with a form feed.
  for (std::size_t from = 0; from < text.size(); ++page) {
    const auto end = std::min(text.find('\f', from), text.size());
    int on_page = 0;
    std::istringstream lines(text.substr(from, end - from));
    for (std::string line; std::getline(lines, line);)
      if (line.find_first_not_of(' ') != std::string::npos) ++on_page;
    if (on_page == 0) ++blank_pages;
    EXPECT_EQ(on_page % 5, 0) << what << ": a band cut by page " << page + 1;
    rows += on_page;
    from = end + 1;
  }
  EXPECT_EQ(rows, 5 * c.bands) << what << ": every row once, none wrapped";
  EXPECT_EQ(blank_pages, 0) << what;
  EXPECT_EQ(pdf_page_count(pdf), c.pages) << what;
}

std::vector<std::string> text_job(const TextCase& c, const std::string& queue) {
  return {"-P", queue, "--text", "--media=" + std::string(c.media), "-w", c.width, text_message(c)};
}

// A queue whose driver makes PDF of text (cups-filters' generic PDF
// printer): the form feeds between bands keep every band on one page.
TEST(TextOnAPageDriver, EveryPageHoldsWholeBandsAndNoneIsBlank) {
  PrintService service;
  // A queue and printer a case: the scheduler runs their filters side by side.
  std::vector<std::unique_ptr<SocketPrinter>> printers;
  TempDir dir;
  for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
    printers.push_back(std::make_unique<SocketPrinter>());
    const std::string queue = "pdfprinter" + std::to_string(i);
    service.add_queue_with_ppd(queue, printers.back()->uri(), "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    const ProcessResult run = run_program(dir.path(), text_job(kTextCases[i], queue), "", service.client_env());
    ASSERT_EQ(run.status, 0) << kTextCases[i].media << ": " << run.err;
  }
  for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
    ASSERT_TRUE(printers[i]->wait_for_jobs(1, 60s)) << kTextCases[i].media << service.error_log();
    expect_whole_bands(printers[i]->jobs()[0], kTextCases[i]);
  }
}

// The same through driverless queues, where the filter also ends a page
// that whole bands fill to its last line (Letter at 80 columns): a form
// feed there would add a blank page. A printer a case, so that the
// scheduler converts the jobs side by side.
TEST(TextOnADriverlessQueue, EveryPageHoldsWholeBandsAndNoneIsBlank) {
  PrintService service;
  std::vector<std::unique_ptr<DriverlessPrinter>> printers;
  TempDir dir;
  for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
    printers.push_back(std::make_unique<DriverlessPrinter>("application/pdf,image/pwg-raster"));
    const std::string queue = "office" + std::to_string(i);
    service.add_driverless_queue(queue, printers.back()->uri());
    const ProcessResult run = run_program(dir.path(), text_job(kTextCases[i], queue), "", service.client_env());
    ASSERT_EQ(run.status, 0) << kTextCases[i].media << ": " << run.err;
  }
  for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
    ASSERT_TRUE(printers[i]->wait_for_documents(1, 60s)) << kTextCases[i].media << service.error_log();
    expect_whole_bands(printers[i]->documents()[0].second, kTextCases[i]);
  }
}

TEST_F(PrintQueue, TheMenuNamesTheQueueAndEveryPrintIsOneJob) {
  const ProcessResult run = vellomar({"-P", "lineprinter"}, "4hi\n55");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\nThe banner goes to the print queue lineprinter.\n"), std::string::npos) << run.out;
  ASSERT_TRUE(printer.wait_for_jobs(2));
  EXPECT_EQ(printer.jobs()[0], file_bytes({"hi"}));
  EXPECT_EQ(printer.jobs()[1], printer.jobs()[0]);
}

TEST_F(PrintQueue, AFailureInTheMenuIsReportedAndCGoesOn) {
  const ProcessResult run = vellomar({"-P", "nosuch"}, "5C6");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(
      run.out.find("** Disk Error, ERR# 68 \nPress 'C' to continue, anything to quit.\n\n\n" + testing_support::kTitle),
      std::string::npos)
      << run.out;
}

// A job left before its end (the trap's resume after "C", the end of the
// program) is finished with what it was sent: one job, not a cancelled one.
TEST_F(PrintQueue, AJobClosedQuietlyArrivesWithWhatItWasSent) {
  setenv("CUPS_SERVER", service.server().c_str(), 1);
  setenv("HOME", dir.path().c_str(), 1);
  std::signal(SIGPIPE, SIG_IGN);
  testing_support::RecordingTrap trap;
  printer::PrintStream stream(printer::Destination::queue("lineprinter"));
  stream.set_queue_helper(VELLOMAR_QUEUE_HELPER);
  ASSERT_EQ(trap.error_of([&] {
    stream.open();
    stream.write("the first band\r\n");
  }),
            0);
  stream.close_quietly();
  ASSERT_TRUE(printer.wait_for_jobs(1));
  EXPECT_EQ(printer.jobs()[0], "the first band\r\n");
}

// The program and the test's own print-queue helper beside it, as an
// installed program finds its helper.
struct ProgramWithFakeHelper : ::testing::Test {
  ProgramWithFakeHelper() {
    const std::string copy = "cp '" + std::string(VELLOMAR_BINARY) + "' '" + (dir / "vellomar") + "' && cp '" +
                             VELLOMAR_FAKE_QUEUE_HELPER + "' '" + (dir / "vellomar-cups") + "'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
  }
  TempDir dir;
};

// SIGTERM while the print service has not yet taken the job: the program
// ends by the signal once the job is done, and the job arrives whole.
TEST_F(ProgramWithFakeHelper, SigtermWhileTheJobIsTakenEndsOnceItIsDone) {
  const std::string document = dir / "document";
  const std::string go = dir / "go";
  {
    std::ofstream input(dir / "keys");
    input << "4hi\n5";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("FAKE_HELPER_DOCUMENT", document.c_str(), 1);
    setenv("FAKE_HELPER_GO", go.c_str(), 1);
    const int in = ::open((dir / "keys").c_str(), O_RDONLY);
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    execl((dir / "vellomar").c_str(), "vellomar", "-P", "slow-accept", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(wait_until_file([&] { return access(document.c_str(), F_OK) == 0; }));
  kill(pid, SIGTERM);
  std::this_thread::sleep_for(200ms);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program waits for the job";
  std::ofstream(go).put('\n');
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(read_file(document), file_bytes_of({"hi"}, dir.path()));
}

// The scheduler goes away while a job is sent: a write fault, and nothing
// of the half-sent job comes out of the printer later.
TEST_F(PrintQueue, ASchedulerThatGoesAwayMidJobIsAWriteFault) {
  setenv("CUPS_SERVER", service.server().c_str(), 1);
  setenv("HOME", dir.path().c_str(), 1);
  testing_support::RecordingTrap trap;
  printer::PrintStream stream(printer::Destination::queue("lineprinter"));
  stream.set_queue_helper(VELLOMAR_QUEUE_HELPER);
  ASSERT_EQ(trap.error_of([&] { stream.open(); }), 0);
  const std::string band(651, 'B');
  ASSERT_EQ(trap.error_of([&] { stream.write(band); }), 0);
  service.stop();
  int error = 0;
  for (int i = 0; i < 200 && error == 0; ++i) {
    error = trap.error_of([&] { stream.write(band); });
    std::this_thread::sleep_for(5ms);
  }
  if (error == 0) error = trap.error_of([&] { stream.close(); });
  EXPECT_EQ(error, 25);
  EXPECT_EQ(trap.error_of([&] { stream.write(band); }), 25) << "each later band fails the same way";
  stream.close_quietly();
  EXPECT_FALSE(stream.is_open());

  // A restarted scheduler has loaded the jobs it kept once it answers.
  // Whatever it kept of the half-sent job never prints: it is gone, or it
  // ends (or stays held) without printing.
  service.start();
  std::string state;
  ASSERT_TRUE(wait_until_file([&] {
    state = service.job_attributes(1)["job-state"];
    return state != "pending" && state != "processing";
  })) << state;
  EXPECT_NE(state, "completed");
  EXPECT_TRUE(printer.jobs().empty());
  EXPECT_EQ(service.completed_jobs().find("lineprinter-"), std::string::npos) << service.completed_jobs();
}

// The scheduler killed once the job is created, before its page document
// goes: the connection is lost (error 25), in those words, not another
// call's errno.
TEST_F(PrintQueue, ASchedulerKilledAfterTheJobWasCreatedIsAWriteFault) {
  setenv("CUPS_SERVER", service.server().c_str(), 1);
  setenv("HOME", dir.path().c_str(), 1);
  testing_support::RecordingTrap trap;
  printer::PrintStream stream(printer::Destination::queue("lineprinter", printer::Format::Pdf));
  stream.set_queue_helper(VELLOMAR_QUEUE_HELPER);
  ASSERT_EQ(trap.error_of([&] { stream.open(); }), 0);
  ASSERT_EQ(trap.error_of([&] { stream.write("HI\r\n"); }), 0);
  service.stop();
  EXPECT_EQ(trap.error_of([&] { stream.close(); }), 25);
  EXPECT_EQ(stream.failure_note(), "the connection to the destination was lost");
}

}  // namespace
}  // namespace e2e
