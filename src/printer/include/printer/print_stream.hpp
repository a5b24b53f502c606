// SPDX-License-Identifier: MIT
#pragma once
// The printer stream, opened for each print job on its destination: by
// default "LPT1.DOS" in the current directory.
//
// What the destination reaches decides how the stream behaves. An ordinary
// file is created or emptied when the job opens it, written through a
// buffer with every byte kept, and closed at the job's end, so that each
// banner is one complete write and close of the file. A character device
// (a printer, reached through a link), a terminal device (a serial
// printer: its output is made raw for the job) or a FIFO (a spooler) gets
// raw transfer: byte 26 is dropped and every write is handed to the system
// before it returns. A print queue gets one job of the print service per
// print job, with byte 26 dropped as towards any device. Nothing blocks
// for ever: a device that takes no byte for the time-out is not ready.
//
// Every failure is raised as its numbered error; the bytes handed over
// before it stay handed over. The stream changes no process-wide setting:
// the program ignores SIGPIPE and SIGXFSZ (main and the terminal adapter
// do), so that a reader that goes away and a file over its size limit come
// back as errors.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_codes.hpp"
#include "base/locale_characters.hpp"
#include "base/posix_io.hpp"
#include "base/print_sink.hpp"
#include "printer/destination.hpp"
#include "printer/user_channel.hpp"

namespace printer {

class QueueJob;

// What a print queue is told about a job.
using JobInfo = base::PrintJob;

class PrintStream final : public base::PrintSink {
 public:
  explicit PrintStream(Destination destination = {});
  ~PrintStream() override;
  PrintStream(const PrintStream&) = delete;
  PrintStream& operator=(const PrintStream&) = delete;

  // Creates or empties the target, following a link. FileAlreadyOpen when
  // the stream is still open; the open errors otherwise (FileNotFound,
  // TooManyFiles, DeviceUnavailable, PermissionDenied, PathFileAccessError,
  // PathNotFound, DeviceTimeout, DeviceIoError).
  void open(const JobInfo& job) override;
  void open() { open(JobInfo{}); }
  // Writes the text with no line end, in one write towards a device.
  void write(std::string_view text) override;
  // Writes the text and CR LF.
  void write_line(std::string_view text);
  // Writes out what is buffered and closes. Closing a closed stream does
  // nothing; a failed close still leaves the stream closed.
  void close() override;
  // Closes without raising: for a job that was abandoned and for the end
  // of the program. Buffered bytes are still written out, and a queue job
  // is finished with what it was sent.
  void close_quietly() noexcept override;

  bool is_open() const override { return target_ != Target::Closed; }
  // True while the job goes out in raw transfer: to a device, a FIFO or a
  // print queue.
  bool raw_transfer() const { return target_ == Target::Device || target_ == Target::Queue; }
  const Destination& destination() const { return destination_; }

  // Called between the tries of a write that a device keeps refusing; it
  // may end the program.
  void set_while_waiting(std::function<void()> hook) { while_waiting_ = std::move(hook); }
  // Who hears of a busy printer and is asked for a password, for the jobs
  // that go to a print queue; none by default: then no password is given.
  void set_user_channel(UserChannel* channel) { channel_ = channel; }
  // How long a print queue's busy printer is waited for (ten minutes by
  // default).
  void set_busy_limit(std::chrono::seconds limit) { busy_limit_ = limit; }
  // How long a device may take no byte before it counts as not ready.
  void set_device_timeout(std::chrono::milliseconds timeout) { device_timeout_ = timeout; }
  // The print-queue helper to run; by default the one installed with the
  // program.
  void set_queue_helper(std::string path) { queue_helper_ = std::move(path); }
  // Starts what the next job to a print queue needs (the print-queue
  // helper, which loads the print service's library and finds the
  // destination meanwhile), so that its start goes on while the program
  // does its own work; nothing for the other destinations, and nothing
  // when it is started already. A helper that cannot run fails the job
  // when it opens.
  void prepare();
  // The menu's jobs, which may never come: a helper started before the
  // user prints changes nothing at the destination until then, and after
  // each job to a print queue the next one's helper is started at once.
  void set_prepare_ahead(bool ahead) { prepare_ahead_ = ahead; }
  // The page-document helper to run; by default the one installed with the
  // program.
  void set_page_document_helper(std::string path) { pdf_helper_ = std::move(path); }
  // The raster helper to run; by default the one installed with the program.
  void set_raster_helper(std::string path) { raster_helper_ = std::move(path); }
  // The picture helper to run; by default the one installed with the
  // program.
  void set_picture_helper(std::string path) { picture_helper_ = std::move(path); }
  // Write system calls made so far (for the benchmark and the tests).
  long system_writes() const { return system_writes_; }
  // The destination's own words for the last job's failure, "" if none.
  std::string failure_note() const override { return failure_note_; }
  // What messages call the last job once its print queue named it
  // ("office-42"), "" until then.
  std::string job_label() const override { return job_label_; }
  // True when the last job failed because standard output's reader went
  // away (EPIPE).
  bool reader_gone() const override { return reader_gone_; }

 private:
  enum class Target { Closed, File, Device, Queue };
  // How a write to a device ended.
  struct DeviceWrite {
    enum class Outcome { Written, TimedOut, TookNothing, Failed };
    Outcome outcome = Outcome::Written;
    int system_error = 0;  // the errno, for Failed
  };

  void open_named_file();
  // Makes the page document of the job's bytes and hands it to the target.
  base::ErrorCode write_page_document();
  void take_descriptor(int fd, bool owned);
  void make_serial_output_raw();
  void open_queue(const JobInfo& job);
  void write_bytes(std::string_view bytes);
  void write_target(std::string_view bytes);
  void write_device(std::string_view bytes);
  // Writes all of `bytes` to a device that may refuse for a while.
  DeviceWrite write_waiting(std::string_view bytes);
  enum class Readiness { Ready, NotYet, TimedOut };
  Readiness wait_for_standard_output(std::chrono::steady_clock::time_point deadline);
  // Raises the error of a failed device write.
  void raise_device_write(const DeviceWrite& result);
  // Waits up to `milliseconds` for the device to take bytes, then lets a
  // request to end the program act.
  void wait_writable(int milliseconds);
  // Writes the buffer out; the errno of a failure, 0 if none.
  int flush_buffer();
  // Gives the descriptor back (closing it when it is ours); the errno of a
  // failed close, 0 if none.
  int release_descriptor();
  base::ErrorCode finish_queue_job();
  // The queue job is over: a helper that ends by itself is kept until it
  // has ended, and the next job's helper is started where asked.
  void queue_job_over(std::unique_ptr<QueueJob> job);

  Destination destination_;
  base::UniqueFd owned_fd_;  // the target we opened by its name
  std::string buffer_;
  std::string document_;  // the job's bytes, for its page document
  JobInfo job_;
  termios serial_modes_{};
  std::unique_ptr<QueueJob> queue_;
  std::unique_ptr<QueueJob> prepared_;                     // started, not yet given its job
  std::vector<std::unique_ptr<QueueJob>> ending_;          // jobs over, whose helpers end by themselves
  base::ErrorCode prepare_error_ = base::ErrorCode::None;  // why there is none prepared
  std::string prepare_note_;
  bool prepare_ahead_ = false;
  std::string queue_helper_;
  std::string pdf_helper_;
  std::string raster_helper_;
  std::string picture_helper_;
  std::chrono::milliseconds device_timeout_{20000};
  std::chrono::seconds busy_limit_{600};
  long system_writes_ = 0;
  std::string failure_note_;
  std::string job_label_;
  std::function<void()> while_waiting_;
  UserChannel* channel_ = nullptr;
  Target target_ = Target::Closed;
  int fd_ = -1;           // the target: owned_fd_, or standard output
  int queue_closes_ = 0;  // closes of the queue job under way
  // A job whose format is a page document (a PDF, raster pages) or a
  // picture (PNG, SVG): what it writes is kept, and the document is made
  // of it when it closes.
  bool page_document_ = false;
  bool serial_modes_saved_ = false;
  bool reader_gone_ = false;
  bool closing_quietly_ = false;  // no request to end is acted on meanwhile
  // Standard output that is a terminal: the banner in the terminal's
  // characters, as the menu shows them, and not the printer's bytes.
  std::unique_ptr<base::LocaleCharacters> terminal_characters_;
};

}  // namespace printer
