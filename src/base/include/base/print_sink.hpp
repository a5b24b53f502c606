// SPDX-License-Identifier: MIT
#pragma once
// Where a print job's bytes go, as the work that makes them sees it: opened
// for each job, written, closed. The printer layer gives the real one (the
// printer stream); whoever wires the program hands it to the banner.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/program_end.hpp"

namespace base {

// What a destination is told about a job when it opens.
struct PrintJob {
  std::string title = "vellomar";
  std::int16_t width = 80;  // 132: condensed print for a text job
  // The job's lines are a sign (base/sign_geometry.hpp), not bands: pages
  // keep its letters whole and draw its cells solid.
  bool sign = false;
};

// Every failure is raised as its numbered error (base/raise.hpp); the bytes
// handed over before it stay handed over.
class PrintSink : public HeldOutput {
 public:
  // Starts a job; FileAlreadyOpen while one is still open.
  virtual void open(const PrintJob& job) = 0;
  // Hands the bytes to the job as they are, line ends included.
  virtual void write(std::string_view bytes) = 0;
  // Ends the job: what is held is written out. Closing a closed sink does
  // nothing; a failed close still leaves it closed.
  virtual void close() = 0;
  // The same, raising nothing: for a job that was abandoned.
  virtual void close_quietly() noexcept = 0;
  virtual bool is_open() const = 0;

  void close_at_end() noexcept override { close_quietly(); }
};

}  // namespace base
