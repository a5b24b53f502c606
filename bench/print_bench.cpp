// SPDX-License-Identifier: MIT
// A print job of the longest message (255 characters, 24 bands): time per
// job to a device, where it is the program's own work, and to an ordinary
// file, where each job replaces the last and the file system writes the
// file out when the job closes it; write system calls per job.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "banner/band_render.hpp"
#include "printer/print_stream.hpp"

int main(int argc, char** argv) {
  const int jobs = argc > 1 ? std::atoi(argv[1]) : 2000;
  char dir[] = "/tmp/vellomar-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string path = std::string(dir) + "/LPT1.DOS";

  banner::BannerSettings settings;
  settings.message = std::string(255, 'W') + " ";  // no blank to cut at: 24 bands
  settings.centered = 1;
  const auto microseconds_per_job = [&](printer::PrintStream& stream) {
    banner::BannerPrinter printer(stream);
    printer.print_banner(settings);  // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < jobs; ++i) printer.print_banner(settings);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / jobs * 1e6;
  };
  const std::string device = std::string(dir) + "/printer";
  if (symlink("/dev/null", device.c_str()) != 0) return 1;
  printer::PrintStream to_device(printer::Destination::path(device));
  const double device_us = microseconds_per_job(to_device);
  unlink(device.c_str());

  printer::PrintStream to_file(printer::Destination::path(path));
  const long writes_before = to_file.system_writes();
  const double file_us = microseconds_per_job(to_file);
  const double writes = static_cast<double>(to_file.system_writes() - writes_before - 1) / jobs;

  // The same job as a page document: the helper that makes the PDF is
  // started for it, and only for it.
  printer::Destination as_pdf(std::string(dir) + "/banner.pdf");
  as_pdf.format = printer::Format::Pdf;
  printer::PrintStream pdf_stream(as_pdf);
  pdf_stream.set_page_document_helper(VELLOMAR_PDF_HELPER);
  banner::BannerPrinter pdf_printer(pdf_stream);
  const int pdf_jobs = std::max(1, jobs / 20);
  pdf_printer.print_banner(settings);  // warm up
  const auto pdf_start = std::chrono::steady_clock::now();
  for (int i = 0; i < pdf_jobs; ++i) pdf_printer.print_banner(settings);
  const double pdf_us =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pdf_start).count() / pdf_jobs * 1e6;
  unlink((std::string(dir) + "/banner.pdf").c_str());

  // And as raster pages at 300 dpi in grey (PWG raster, A4): the raster
  // helper draws every page's pixels.
  printer::Destination as_raster(std::string(dir) + "/banner.pwg");
  as_raster.format = printer::Format::Raster;
  as_raster.media = "A4";
  printer::PrintStream raster_stream(as_raster);
  raster_stream.set_raster_helper(VELLOMAR_RASTER_HELPER);
  banner::BannerPrinter raster_printer(raster_stream);
  const int raster_jobs = std::max(1, jobs / 200);
  raster_printer.print_banner(settings);  // warm up
  const auto raster_start = std::chrono::steady_clock::now();
  for (int i = 0; i < raster_jobs; ++i) raster_printer.print_banner(settings);
  const double raster_us =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - raster_start).count() / raster_jobs * 1e6;
  unlink((std::string(dir) + "/banner.pwg").c_str());
  // 24 bands of 7 lines at 80 columns on A4 (69 lines a page): 9 bands a page.
  const int raster_pages = 3;

  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  unlink(path.c_str());

  std::printf("print job, 255-character message, 24 bands, %ld bytes (%d jobs each):\n", size, jobs);
  std::printf("  to a device (/dev/null):                 %6.1f us per job\n", device_us);
  std::printf("  to an ordinary file, replaced every job: %6.1f us per job\n", file_us);
  std::printf("  as a PDF to a file (the page-document helper): %6.2f ms per job (%d jobs)\n", pdf_us / 1000, pdf_jobs);
  std::printf("  as PWG raster, 300 dpi grey, A4 (the raster helper): %6.1f ms per job, %5.1f ms per page (%d jobs)\n",
              raster_us / 1000, raster_us / 1000 / raster_pages, raster_jobs);
  std::printf("write system calls per job to a file: %.1f\n", writes);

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
  printer::PrintStream spooler_stream(printer::Destination::path(fifo));
  banner::BannerPrinter spooler(spooler_stream);
  spooler.print_banner(settings);
  drain.join();
  close(reader);
  unlink(fifo.c_str());
  std::printf("write system calls per job to a FIFO: %ld (24 bands and the closing lines)\n",
              spooler_stream.system_writes());
  rmdir(dir);
  return 0;
}
