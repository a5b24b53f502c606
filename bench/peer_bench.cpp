// SPDX-License-Identifier: MIT
// vellomar beside the programs users reach for today, FIGlet and the
// System V banner, and beside a process that does nothing (/bin/true), all
// started the same way from this small static parent: fork, exec, and
// wait4 for the child's own peak memory. The commands take turns, run after
// run, so that a drift of the machine's speed touches them alike; the
// figures are medians.
//
// Linux carries a parent's resident size over into the child's starting
// peak across exec, so the parent must be small for the peaks to mean
// anything: this one is linked statically and does little.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

using bench::median;
using bench::message_of;
using bench::now_ms;

struct Command {
  Command(const char* n, std::vector<std::string> a, std::string in = "/dev/null", std::string out = "out.txt")
      : name(n), argv(std::move(a)), input(std::move(in)), output(std::move(out)) {}
  const char* name;
  std::vector<std::string> argv;
  std::string input;   // standard input
  std::string output;  // standard output, emptied as a shell's ">" does
  std::vector<double> ms;
  std::vector<long> peak_kib;
  std::vector<long> faults;
};

void run_once(Command& c) {
  const double start = now_ms();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(c.input.c_str(), O_RDONLY);
    const int out = open(c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (auto& a : c.argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  c.ms.push_back(now_ms() - start);
  c.peak_kib.push_back(usage.ru_maxrss);
  c.faults.push_back(usage.ru_minflt);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", c.name, status);
    std::exit(1);
  }
}

void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string which(const char* program) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  std::fprintf(stderr, "%s is not installed\n", program);
  std::exit(1);
}

void print_row(const Command& c, const Command& banner, const Command& figlet, const Command& idle) {
  const double ms = median(c.ms);
  const double kib = median(c.peak_kib);
  std::printf("  %-44s %8.3f ms %6.2f %6.2f %6.2f %8.0f KiB %6.2f %6.2f %6.2f %7.0f\n", c.name, ms,
              ms / median(banner.ms), ms / median(figlet.ms), ms / median(idle.ms), kib, kib / median(banner.peak_kib),
              kib / median(figlet.peak_kib), kib / median(idle.peak_kib), median(c.faults));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peer_bench PATH-TO-VELLOMAR PATH-TO-CXX-FLOOR [RUNS]\n");
    return 2;
  }
  const std::string vellomar = argv[1];
  const std::string cxx_floor = argv[2];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 400;
  char dir_template[] = "/tmp/vellomar-peers-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  if (chdir(dir.c_str()) != 0) return 1;

  // One banner of the longest message: 255 typed characters, which the
  // prompt stores as 256; every program writes it to an ordinary file of
  // its own, emptying what it wrote the run before (a file system may make
  // whoever empties a file pay for writing out its last contents).
  const std::string text = message_of(255);
  write_file("one.in", "4" + text + "\n5");
  std::vector<Command> one = {
      {"vellomar -o cli.txt TEXT", {vellomar, "-o", "cli.txt", text}, "/dev/null", "/dev/null"},
      {"printf '4TEXT\\n5' | vellomar (to LPT1.DOS)", {vellomar}, "one.in", "/dev/null"},
      {"vellomar -o - TEXT > stdout.txt", {vellomar, "-o", "-", text}, "/dev/null", "stdout.txt"},
      {"banner TEXT > banner.txt", {which("banner"), text}, "/dev/null", "banner.txt"},
      {"figlet -w 80 TEXT > figlet.txt", {which("figlet"), "-w", "80", text}, "/dev/null", "figlet.txt"},
      {"/bin/true", {which("true")}, "/dev/null", "/dev/null"},
      {"C++ doing nothing, linked as vellomar", {cxx_floor}, "/dev/null", "/dev/null"},
  };
  for (auto& c : one) run_once(c);  // warm the caches
  for (auto& c : one) {
    c.ms.clear();
    c.peak_kib.clear();
    c.faults.clear();
  }
  for (int i = 0; i < runs; ++i) {
    // Each command in turn, the order turning too.
    for (std::size_t k = 0; k < one.size(); ++k) run_once(one[(i + k) % one.size()]);
  }
  const Command& banner = one[3];
  const Command& figlet = one[4];
  const Command& idle = one[5];
  std::printf("one banner of a 255-character message to an ordinary file (medians of %d runs, taking turns):\n", runs);
  std::printf("  %-44s %11s %6s %6s %6s %12s %6s %6s %6s %7s\n", "", "time", "/banner", "/figlet", "/true", "peak",
              "/banner", "/figlet", "/true", "faults");
  for (const auto& c : one) print_row(c, banner, figlet, idle);
  // The goals, side by side: a banner to a file at most 0.95 of figlet's
  // time and 1.8 of banner's; the program writing its file itself, and as
  // the peers do, to the file the shell opened.
  for (const Command* c : {&one[0], &one[2]}) {
    const double to_figlet = median(c->ms) / median(figlet.ms);
    const double to_banner = median(c->ms) / median(banner.ms);
    std::printf("  goal for %s: at most 0.95 of figlet's time: %.2f, %s; at most 1.8 of banner's: %.2f, %s\n", c->name,
                to_figlet, to_figlet <= 0.95 ? "met" : "NOT MET", to_banner, to_banner <= 1.8 ? "met" : "NOT MET");
  }

  // Throughput: 1,000 banners of 40 characters in one process, to a device
  // (/dev/null), where it is each program's own work. To a printer file of
  // its own, each vellomar job replaces the last, which the file system
  // writes out as the job closes it: that row is the file system's cost.
  const std::string short_text = message_of(40);
  std::string jobs = "4" + short_text + "\n";
  std::string lines;
  for (int i = 0; i < 1000; ++i) {
    jobs += "5";
    lines += short_text + "\n";
  }
  write_file("many.in", jobs);
  write_file("lines.in", lines);
  if (mkdir("device", 0755) != 0 || symlink("/dev/null", "device/LPT1.DOS") != 0) return 1;
  std::vector<Command> many = {
      {"vellomar, 1,000 print jobs to /dev/null", {vellomar, "-o", "device/LPT1.DOS"}, "many.in", "/dev/null"},
      {"figlet -w 80 < 1,000 lines > /dev/null", {which("figlet"), "-w", "80"}, "lines.in", "/dev/null"},
      {"vellomar, 1,000 print jobs to LPT1.DOS", {vellomar}, "many.in", "/dev/null"},
  };
  for (int i = 0; i < 9; ++i)
    for (auto& c : many) run_once(c);
  std::printf("1,000 banners of a 40-character message in one process (medians of 9 runs):\n");
  for (const auto& c : many)
    std::printf("  %-44s %8.0f banners/s %8.0f KiB\n", c.name, 1000 / (median(c.ms) / 1e3), median(c.peak_kib));
  std::printf("  time per banner, vellomar / figlet: %.2f\n", median(many[0].ms) / median(many[1].ms));

  if (chdir("/") != 0) return 1;
  const std::string cleanup = "rm -rf '" + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
