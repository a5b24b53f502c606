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
    // Started ahead of a job that may never come (the menu's next print):
    // the helper changes nothing at the destination until it has its job.
    bool ahead = false;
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
  };
  // Starts the helper for a job on the queue, as soon as the queue is
  // known: it loads the print service's library and finds the destination
  // while the program does its own work, and creates no job there until it
  // is given its job (begin). The error of a helper that cannot run.
  static Start launch(const Request& request);
  // Gives the helper its job and waits until the job is ready for its
  // document: up to the time-out for each answer, as long as the user
  // takes over a password, and up to the busy limit for a busy printer.
  // `channel`, when given, hears of a busy printer, is asked for
  // passwords, and is asked in every wait of the job whether the user gave
  // it up (error 24); without one no password is given.
  ErrorCode begin(const Job& job, Wait wait, UserChannel* channel);
  // A helper that was never given its job is ended at once; one whose job
  // was not finished has its input closed, and cancels the job, and is
  // collected, waiting up to the time-out; one that ends by itself is
  // collected if it has ended.
  ~QueueJob();
  QueueJob(const QueueJob&) = delete;
  QueueJob& operator=(const QueueJob&) = delete;

  // Sends the bytes as one frame; the error of a job that failed (now or
  // before), None when they went. `writes` counts the system calls. A
  // frame the helper does not take within the time-out ends the job: a
  // frame cut in two would spoil every byte after it.
  ErrorCode send(std::string_view bytes, long& writes);
  // Finishes the document and waits until the print service took it (with
  // --wait: printed it); the error on failure, None when the job is
  // complete or the user stopped following it. Once the helper says the
  // whole document went, the destination's answer is waited for as long
  // as the helper lives.
  ErrorCode finish();

  // True once nothing waits for the helper any more: it said Done, or the
  // user gave the job up and the helper cancels what the rule says. Such a
  // helper is collected by ended().
  bool ends_by_itself() const { return ends_by_itself_; }
  // Whether the helper has ended, collected if so, without waiting; one
  // that ends by itself and is still there past the time-out hangs, and
  // is killed.
  bool ended();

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
  // --wait the job followed (follow). Each record is waited for up to the
  // time-out, but for the answer to the whole document (sent), which is
  // waited for as long as the helper lives, and while the destination is
  // busy (deadline()).
  enum class Phase { Connect, Create, Send, Sent, Follow };
  // One record of the helper, with the words that came before it.
  struct Said {
    Record record{};
    std::uint8_t value = 0;
    std::string words;
  };
  // How a wait for the helper ended.
  enum class Waited { Ready, TimedOut, GaveUp };

  QueueJob(pid_t pid, base::UniqueFd document, base::UniqueFd status, const Request& request);
  // The one reader of the helper's records: reads them, each under its
  // phase's deadline, and acts on every one (Notice and Alive included)
  // until the helper says `goal` (Ready or Done), fails, or the user gives
  // the job up. None when the goal came, or when the user stopped
  // following the job.
  ErrorCode wait_for(Record goal);
  ErrorCode take_records_until(Record goal);
  // The next record, waiting up to the deadline of the phase. DeviceIoError
  // when the helper ended without one (it could not run, or it died),
  // DeviceTimeout when it said nothing in time or the user gave the job up;
  // None with no record when the user stopped following the job.
  ErrorCode next_said(Said& said);
  // How long the helper may say nothing in the phase: for ever once the
  // whole document went (the destination may take as long as it likes to
  // answer), up to the busy limit while the destination is busy, else the
  // time-out.
  Clock::time_point deadline() const;
  // Waits until the descriptor is ready for `events`, up to the deadline,
  // and asks the user a few times a second whether they gave the job up.
  Waited await(int fd, short events, Clock::time_point by);
  // Reads exactly `size` bytes of the status pipe by the deadline; the
  // error when it ended (DeviceIoError), said nothing (DeviceTimeout) or
  // the user gave the job up (see user_gave_up).
  ErrorCode read_status(void* into, std::size_t size, Clock::time_point by);
  // The user gave the job up (Ctrl-C): the helper is left to end by
  // itself, cancelling a job that has not had all of its document; error
  // 24 in the words of what was waited for. A job followed is left to the
  // destination, and that is no failure.
  ErrorCode user_gave_up();
  // The helper said nothing in time: it is left to end by itself, as when
  // the user gives up, and cancels what the rule says (error 24, in the
  // words of timed_out_words()).
  ErrorCode timed_out();
  // What was waited for when the time-out passed, in words for the report.
  const char* timed_out_words() const;
  void busy_begins(const std::string& words);
  void busy_over();
  ErrorCode answer_password(const std::string& prompt);
  ErrorCode write_frame(std::string_view frame, long& writes);
  // The error of a record that is not the one expected next.
  ErrorCode unexpected(const Said& said);
  // What the helper said while the document is sent: a Failed record is
  // the job's error; a notice is told.
  ErrorCode pending_failure();
  // From now on the helper ends by itself, and nothing waits for it: its
  // input and its records are closed.
  void leave_to_end();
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
  bool busy_ = false;               // the destination is busy, and the job waits its turn
  bool stopped_following_ = false;  // the user stopped following the job
  bool ends_by_itself_ = false;     // see ends_by_itself()
  Clock::time_point left_at_{};     // when it was left to end by itself
  Clock::time_point next_look_{};   // when the user is next asked whether they gave up
  std::string note_;
  std::string job_label_;
  Wait wait_;
  UserChannel* channel_;
  Destination destination_;
};

}  // namespace printer
