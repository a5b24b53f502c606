#pragma once
// One print job of the system's print service, sent through the program's
// print-queue helper (see banner/queue_protocol.hpp).

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "banner/destination.hpp"

namespace banner {

class QueueJob {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits until the descriptor is ready for `events` or the deadline
  // passes; false at the deadline. It may end the program meanwhile.
  using Wait = std::function<bool(int fd, short events, Clock::time_point deadline)>;

  struct Start {
    std::unique_ptr<QueueJob> job;
    int error = 0;  // the error number when there is no job
  };
  // Runs the helper for one job on the queue and waits, up to the time-out,
  // until the job is ready for its document.
  static Start start(const std::string& helper, const Destination& queue, const std::string& title, std::int16_t width,
                     std::chrono::milliseconds timeout, const Wait& wait);
  ~QueueJob();
  QueueJob(const QueueJob&) = delete;
  QueueJob& operator=(const QueueJob&) = delete;

  // Sends the bytes as one frame; the error number when the job failed
  // (now or before), 0 when they went. `writes` counts the system calls.
  int send(std::string_view bytes, std::chrono::milliseconds timeout, long& writes);
  // Finishes the document and waits until the print service took it; the
  // error number on failure, 0 when the job is complete. The helper is gone
  // afterwards.
  int finish(std::chrono::milliseconds timeout);

  // Where the helper is installed with the program.
  static std::string installed_helper();

 private:
  QueueJob(pid_t pid, int document, int status, Wait wait);
  int write_frame(std::string_view frame, std::chrono::milliseconds timeout, long& writes);
  // Reads one record, waiting up to the deadline: the error number of a
  // failure, 0 for `expected`, 57 when the helper ended without one (it
  // could not run, or it died).
  int read_record(char expected, Clock::time_point deadline);
  int pending_failure();
  void reap();

  pid_t pid_;
  int document_;  // the helper's standard input
  int status_;    // its status records
  int failure_ = 0;
  Wait wait_;
};

}  // namespace banner
