// SPDX-License-Identifier: MIT
// The longest sign beside the longest banner: the same message (255
// characters, no blank), as text to a device (/dev/null, where the time is
// the program's own work) and as a PDF (the page-document helper's run
// included), per job, per printed line and per page.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "banner/band_render.hpp"
#include "printer/print_stream.hpp"
#include "support/temp_dir.hpp"

namespace {

double seconds_per_job(int jobs, const std::function<void()>& job) {
  job();  // warm up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < jobs; ++i) job();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / jobs;
}

long count(const std::string& text, const std::string& what) {
  long n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The pages of a PDF libharu wrote: its page objects.
long pdf_pages(const std::string& pdf) { return count(pdf, "/Type /Page\n") + count(pdf, "/Type /Page\r"); }

struct Figures {
  double text_us = 0;  // a job to the device
  long lines = 0;
  double pdf_ms = 0;  // a job as a PDF
  long pages = 0;
};

Figures measure(const std::string& dir, const banner::BannerSettings& settings, int jobs) {
  Figures figures;
  const std::string file = dir + "/job.txt";
  {
    printer::PrintStream to_file(printer::Destination::path(file));
    banner::BannerPrinter printer(to_file);
    printer.print(settings);
    figures.lines = count(testing_support::read_file(file), "\r\n");
  }
  const std::string device = dir + "/printer";
  if (symlink("/dev/null", device.c_str()) != 0) std::exit(1);
  {
    printer::PrintStream to_device(printer::Destination::path(device));
    banner::BannerPrinter printer(to_device);
    figures.text_us = seconds_per_job(jobs, [&] { printer.print(settings); }) * 1e6;
  }
  unlink(device.c_str());
  printer::Destination as_pdf(dir + "/job.pdf");
  as_pdf.format = printer::Format::Pdf;
  as_pdf.media = "A4";
  printer::PrintStream pdf_stream(as_pdf);
  pdf_stream.set_page_document_helper(VELLOMAR_PDF_HELPER);
  banner::BannerPrinter pdf_printer(pdf_stream);
  figures.pdf_ms = seconds_per_job(std::max(1, jobs / 20), [&] { pdf_printer.print(settings); }) * 1e3;
  figures.pages = pdf_pages(testing_support::read_file(dir + "/job.pdf"));
  unlink((dir + "/job.pdf").c_str());
  unlink(file.c_str());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int jobs = argc > 1 ? std::atoi(argv[1]) : 200;
  const testing_support::TempDir dir;
  std::printf("the longest message (255 W), as bands and as a sign, at 80 columns; PDFs on A4:\n");
  banner::BannerSettings bands;
  bands.message = std::string(255, 'W') + " ";
  const Figures band = measure(dir.path(), bands, jobs);
  banner::BannerSettings sign = bands;
  sign.sign = true;
  const Figures signed_job = measure(dir.path(), sign, std::max(1, jobs / 10));
  const auto row = [](const char* what, const Figures& f) {
    std::printf(
        "  %-6s text: %8.1f us a job, %6ld lines, %6.3f us a line;  PDF: %7.2f ms a job, %3ld pages, %6.2f ms a page\n",
        what, f.text_us, f.lines, f.text_us / static_cast<double>(f.lines), f.pdf_ms, f.pages,
        f.pdf_ms / static_cast<double>(f.pages));
  };
  row("bands", band);
  row("sign", signed_job);
  std::printf(
      "  the sign's cost against the bands': %.2f a printed line, %.2f a page (at most 1 is the goal)\n",
      (signed_job.text_us / static_cast<double>(signed_job.lines)) / (band.text_us / static_cast<double>(band.lines)),
      (signed_job.pdf_ms / static_cast<double>(signed_job.pages)) / (band.pdf_ms / static_cast<double>(band.pages)));
  return 0;
}
