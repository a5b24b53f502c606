// SPDX-License-Identifier: MIT
// Raster pages beside Ghostscript: the banner of the 255-character message
// on A4 as PWG raster at 300 dpi, made by the program (--format=raster
// -o FILE, grey), against gs -sDEVICE=pwgraster -r300 of the program's own
// PDF of the same banner, in gs's default output (a bit a pixel) and in
// 8-bit grey. Each is started as a whole process from this small static
// parent and writes a file of its own; they take turns, and the figures
// are medians.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "support/temp_dir.hpp"

namespace {

using bench::median;
using bench::message_of;
using bench::now_ms;

struct Command {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> ms;
};

bool run(const std::vector<std::string>& words) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& word : words) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run_timed(Command& c) {
  const double start = now_ms();
  if (!run(c.argv)) {
    std::fprintf(stderr, "%s failed\n", c.name);
    std::exit(1);
  }
  c.ms.push_back(now_ms() - start);
}

// The pages of a PWG raster file: one header each, after the sync word.
int raster_pages(const std::string& path) {
  const std::string text = testing_support::read_file(path);
  int pages = 0;
  for (std::size_t at = text.find("PwgRaster"); at != std::string::npos; at = text.find("PwgRaster", at + 1)) ++pages;
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raster_bench PATH-TO-VELLOMAR [RUNS]\n");
    return 2;
  }
  const std::string vellomar = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 40;
  const std::string gs = "/usr/bin/gs";
  if (access(gs.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "gs is not installed\n");
    return 1;
  }
  const testing_support::TempDir dir;
  if (chdir(dir.path().c_str()) != 0) return 1;
  const std::string text = message_of(255);
  if (!run({vellomar, "--format=pdf", "--media=A4", "-o", "banner.pdf", text})) return 1;
  const std::vector<std::string> gs_common = {gs,     "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pwgraster",
                                              "-r300"};
  std::vector<std::string> gs_default = gs_common;
  gs_default.insert(gs_default.end(), {"-sOutputFile=gs.pwg", "banner.pdf"});
  std::vector<std::string> gs_grey = gs_common;
  gs_grey.insert(gs_grey.end(), {"-dcupsColorSpace=18", "-dcupsBitsPerColor=8", "-sOutputFile=gs8.pwg", "banner.pdf"});
  std::vector<Command> commands = {
      {"vellomar --format=raster --media=A4 -o FILE",
       {vellomar, "--format=raster", "--media=A4", "-o", "v.pwg", text},
       {}},
      {"gs -sDEVICE=pwgraster -r300 (its default)", gs_default, {}},
      {"gs ... -dcupsColorSpace=18 (8-bit grey)", gs_grey, {}},
  };
  for (auto& c : commands) {
    run_timed(c);  // warm the caches
    c.ms.clear();
  }
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < commands.size(); ++k) run_timed(commands[(i + k) % commands.size()]);
  const int pages = raster_pages("v.pwg");
  if (pages <= 0 || raster_pages("gs.pwg") != pages) {
    std::fprintf(stderr, "the page counts differ: %d and %d\n", pages, raster_pages("gs.pwg"));
    return 1;
  }
  const double gs_ms = median(commands[1].ms);
  std::printf("the banner of a 255-character message, A4, 300 dpi, %d pages, to a file (medians of %d runs):\n", pages,
              runs);
  for (const auto& c : commands)
    std::printf("  %-44s %8.1f ms %6.2f  %5.1f ms a page\n", c.name, median(c.ms), median(c.ms) / gs_ms,
                median(c.ms) / pages);
  const double ratio = median(commands[0].ms) / gs_ms;
  const double page_ms = median(commands[0].ms) / pages;
  std::printf("  goal: at most 0.5 of gs's time (its default output): %.2f, %s; a page at most 10 ms: %.1f, %s\n",
              ratio, ratio <= 0.5 ? "met" : "NOT MET", page_ms, page_ms <= 10 ? "met" : "NOT MET");
  // Out of the directory, which goes with `dir`.
  return chdir("/") == 0 ? 0 : 1;
}
