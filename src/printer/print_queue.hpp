// SPDX-License-Identifier: MIT
#pragma once
// One print job of the system's print service, sent through the program's
// print-queue helper (see queue_protocol.hpp).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error_codes.hpp"
#include "base/posix_io.hpp"
#include "printer/destination.hpp"
#include "printer/user_channel.hpp"
#include "queue_protocol.hpp"

namespace printer {

using base::ErrorCode;

class QueueJob {
 public:
  using Clock = std::chrono::steady_clock;
  // Waits until the descriptor is ready for `events` or the deadline
  // passes; false at the deadline. It may end the program meanwhile.
  using Wait = std::function<bool(int fd, short events, Clock::time_point deadline)>;

  // What the helper is asked to do.
  struct Request {
    std::string helper;  // the helper's path
    Destination queue;
    // For every answer of the helper and every frame it takes, but for the
    // user's own answers and the destination's answer to a whole document.
    std::chrono::milliseconds timeout{20000};
    // How long a busy destination is waited for.
    std::chrono::seconds busy_limit{queue_protocol::kDefaultBusyLimitSeconds};
  };
  // The job itself, known once it is printed.
  struct Job {
    std::string title;
    std::int16_t width = 80;
    bool sign = false;  // the job's lines are a sign's: its pages are a sign's
  };
  struct Start {
    std::unique_ptr<QueueJob> job;
    ErrorCode error = ErrorCode::None;  // why there is no job
    std::string note;                   // and in the destination's words
    std::string job_label;              // the job the destination made meanwhile, if it did
  };
  // Starts the helper for a job on the queue, as soon as the queue is
  // known: it loads the print service's library and finds the destination
  // while the program does its own work, and makes nothing there until it
  // is given its job (begin). The error of a helper that cannot run.
  static Start launch(const Request& request);
  // Gives the helper its job and waits until the job is ready for its
  // document: up to the time-out for each answer, as long as the user
  // takes over a password, and up to the busy limit for a busy printer,
  // which the user may give up (error 24). `channel`, when given, hears of
  // a busy printer and is asked for passwords; without one no password is
  // given.
  ErrorCode begin(const Job& job, Wait wait, UserChannel* channel);
  // A helper that was never given its job holds nothing at the destination
  // and is ended at once; a job that was not finished is abandoned, and the
  // helper cancels it; a finished one's helper is collected if it has
  // ended (collect() waits for it).
  ~QueueJob();
  void collect();
  QueueJob(const QueueJob&) = delete;
  QueueJob& operator=(const QueueJob&) = delete;

  // Sends the bytes as one frame; the error of a job that failed (now or
  // before), None when they went. `writes` counts the system calls.
  ErrorCode send(std::string_view bytes, long& writes);
  // Finishes the document and waits until the print service took it and
  // the helper has ended; the error on failure, None when the job is
  // complete. Once the helper says the whole document went, the
  // destination's answer is waited for as long as the helper lives.
  ErrorCode finish();

  // Where the helper is installed with the program.
  static std::string installed_helper();
  // The destination's own words for the job's failure, "" if it gave none.
  const std::string& failure_note() const { return note_; }
  // What messages call the job once the destination named it
  // (Destination::job_label), "" until then.
  const std::string& job_label() const { return job_label_; }

 private:
  using Record = queue_protocol::Record;
  // What the program waits for from the helper, phase by phase: the
  // destination found (connect), the job created (create), its document
  // taken and sent (send), the destination's answer to it (sent), and with
  // --wait the job followed (follow). Each phase has its own deadline.
  enum class Phase { Connect, Create, Send, Sent, Follow };
  // One record of the helper, with the words that came before it.
  struct Said {
    Record record{};
    std::uint8_t value = 0;
    std::string words;
  };
  class BusyWait;

  QueueJob(pid_t pid, base::UniqueFd document, base::UniqueFd status, const Request& request);
  // The one reader of the helper's records: reads them, each under its
  // phase's deadline, and acts on every one (Notice and Alive included)
  // until the helper says `goal` (Ready or Done), fails, or the user stops
  // the wait. None when the goal came, or when the user stopped following
  // the job.
  ErrorCode wait_for(Record goal);
  // The next record, waiting up to the deadline of the phase, and looking
  // every so often whether the user gave up a busy wait or the following.
  // DeviceIoError when the helper
  // ended without one (it could not run, or it died), DeviceTimeout when it
  // said nothing in time.
  ErrorCode next_said(const BusyWait& busy, Said& said);
  // How long the helper may say nothing in the phase: for ever once the
  // whole document went (the destination may take as long as it likes to
  // answer), up to the busy limit while the destination is busy, else the
  // time-out.
  Clock::time_point deadline(const BusyWait& busy) const;
  // Reads exactly `size` bytes of the status pipe by the deadline; the
  // error when it ended (DeviceIoError) or said nothing (DeviceTimeout).
  ErrorCode read_status(void* into, std::size_t size, Clock::time_point by);
  // The user gave up the wait (Ctrl-C): a busy wait is error 24, and the
  // helper cancels what it made; a job followed is left to the destination.
  ErrorCode user_gave_up(const BusyWait& busy);
  ErrorCode answer_password(const std::string& prompt);
  ErrorCode write_frame(std::string_view frame, long& writes);
  // The error of a record that is not the one expected next.
  ErrorCode unexpected(const Said& said);
  // What the helper said while the document is sent: a Failed record is
  // the job's error; a notice is told.
  ErrorCode pending_failure();
  // Waits, up to the time-out, for the helper to end (its exit closes the
  // status pipe), then collects it; one that hangs is killed. Its wait
  // status, -1 when it was collected before.
  int reap();
  // The destination created a job and named it: the channel hears it.
  void name_job(const std::string& request_id);
  // The helper ended without saying why: collected, and its end in words.
  ErrorCode helper_ended();

  pid_t pid_;
  base::UniqueFd document_;  // the helper's standard input
  base::UniqueFd status_;    // its status records
  std::chrono::milliseconds timeout_;
  std::chrono::seconds busy_limit_;
  Phase phase_ = Phase::Connect;
  ErrorCode failure_ = ErrorCode::None;
  bool begun_ = false;              // the helper was given its job
  bool document_finished_ = false;  // its last frame was sent
  bool done_ = false;               // the helper said Done, and ends by itself
  bool stopped_following_ = false;  // the user stopped following the job
  Clock::time_point next_look_{};   // when the user is next asked whether they gave up
  std::string note_;
  std::string job_label_;
  Wait wait_;
  UserChannel* channel_;
  Destination destination_;
};

}  // namespace printer
