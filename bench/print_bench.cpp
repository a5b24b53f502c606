// A print job of the longest message (256 characters, 24 bands) to an
// ordinary file: time per job and write system calls per job.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "banner/band_render.hpp"

int main(int argc, char** argv) {
  const int jobs = argc > 1 ? std::atoi(argv[1]) : 2000;
  char dir[] = "/tmp/vellomar-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/LPT1.DOS";

  banner::BannerSettings settings;
  settings.message = std::string(255, 'W') + " ";  // no blank to cut at: 24 bands
  settings.centered = 1;
  banner::BannerPrinter printer(path);

  printer.print_banner(settings);  // warm up
  const long writes_before = printer.stream().system_writes();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < jobs; ++i) printer.print_banner(settings);
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double writes = static_cast<double>(printer.stream().system_writes() - writes_before) / jobs;

  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  unlink(path.c_str());

  std::printf("print job, 256-character message, 24 bands, %ld bytes: %.1f us per job (%d jobs)\n", size,
              total / jobs * 1e6, jobs);
  std::printf("write system calls per job: %.1f\n", writes);

  // The same job to a FIFO, as a spooler would read it: one write per band.
  const std::string fifo = std::string(dir) + "/spool";
  mkfifo(fifo.c_str(), 0600);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::thread drain([reader] {
    char buffer[65536];
    for (;;) {
      pollfd in{reader, POLLIN, 0};
      if (poll(&in, 1, 2000) <= 0) return;
      if (read(reader, buffer, sizeof buffer) == 0) return;
    }
  });
  banner::BannerPrinter spooler(fifo);
  spooler.print_banner(settings);
  drain.join();
  close(reader);
  unlink(fifo.c_str());
  std::printf("write system calls per job to a FIFO: %ld (24 bands and the closing lines)\n",
              spooler.stream().system_writes());
  rmdir(dir);
  return 0;
}
