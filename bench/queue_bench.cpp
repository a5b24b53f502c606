// SPDX-License-Identifier: MIT
// A banner through the print service, against lp: the same job to the same
// queue of a private scheduler (as the tests start one), the commands taking
// turns; medians of whole runs, from a start to the end of the command.
//
//   vellomar -P raw TEXT            against  lp -d raw -o raw job.txt
//   vellomar -P driverless TEXT     against  lp -d driverless job.pdf
//
// lp is handed the very bytes the program sends: the raw job's, and the
// PDF the program makes for the driverless queue's medium (US Letter).
//
// The raw queue's printer is played by this program; the driverless queue
// is paused, so that only the handing over of each job is timed, and
// emptied now and then.

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "e2e/print_service.hpp"
#include "support/temp_dir.hpp"

namespace {

using bench::median;
using bench::now_ms;

struct Command {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> ms;
};

void run_once(Command& c, const std::vector<std::string>& env, const std::string& dir) {
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (auto& a : c.argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  c.ms.push_back(now_ms() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", c.name, status);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: queue_bench PATH-TO-VELLOMAR [RUNS]\n");
    return 2;
  }
  const std::string vellomar = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 100;
  testing_support::TempDir dir;
  e2e::SocketPrinter line_printer;
  e2e::DriverlessPrinter driverless_printer;
  e2e::PrintService service;
  service.add_raw_queue("raw", line_printer.uri());
  service.add_driverless_queue("driverless", driverless_printer.uri());
  service.run_client("/usr/sbin/cupsdisable driverless");
  const std::vector<std::string> env = service.client_env();

  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG";
  // The job's bytes, for lp: what -o FILE leaves.
  Command make_file{"", {vellomar, "-o", "job.txt", text}, {}};
  run_once(make_file, env, dir.path());
  Command make_pdf{"", {vellomar, "--format=pdf", "--media=Letter", "-o", "job.pdf", text}, {}};
  run_once(make_pdf, env, dir.path());

  std::vector<Command> commands = {
      {"vellomar -P raw TEXT", {vellomar, "-P", "raw", text}, {}},
      {"lp -d raw -o raw job.txt", {"/usr/bin/lp", "-d", "raw", "-o", "raw", "job.txt"}, {}},
      {"vellomar -P driverless TEXT (a PDF)", {vellomar, "-P", "driverless", text}, {}},
      {"lp -d driverless job.pdf (the same PDF)", {"/usr/bin/lp", "-d", "driverless", "job.pdf"}, {}},
  };
  for (auto& c : commands) run_once(c, env, dir.path());  // warm the caches
  for (auto& c : commands) c.ms.clear();
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < commands.size(); ++k) run_once(commands[(i + k) % commands.size()], env, dir.path());
    if (i % 50 == 49) service.run_client("/usr/bin/cancel -a -x driverless");
  }
  std::printf("one banner of a 43-character message through a private scheduler (medians of %d runs, taking turns):\n",
              runs);
  for (std::size_t k = 0; k < commands.size(); k += 2) {
    const double ours = median(commands[k].ms);
    const double theirs = median(commands[k + 1].ms);
    std::printf("  %-40s %7.2f ms\n  %-40s %7.2f ms   ratio %.2f\n", commands[k].name, ours, commands[k + 1].name,
                theirs, ours / theirs);
  }
  line_printer.wait_for_jobs(static_cast<std::size_t>(runs) * 2 + 4, std::chrono::milliseconds(5000));
  return 0;
}
