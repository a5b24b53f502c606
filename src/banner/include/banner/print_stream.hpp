#pragma once
// The printer stream, opened for each print job on its destination: by
// default "LPT1.DOS" in the current directory.
//
// What the destination reaches decides how the stream behaves. An ordinary
// file is emptied, written through a buffer, every byte kept, and written
// out at close. A character device (a printer, reached through a link), a
// terminal device (a serial printer: its output is made raw for the job)
// or a FIFO (a spooler) gets raw transfer: byte 26 is dropped and every
// write is handed to the system before it returns. A print queue gets one
// job of the print service per print job, with byte 26 dropped as towards
// any device. Nothing blocks for ever: a device that takes no byte for the
// time-out is not ready.
//
// Every failure is raised as its numbered error; the bytes handed over
// before it stay handed over.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "banner/destination.hpp"

namespace banner {

class QueueJob;

// What a print queue is told about a job.
struct JobInfo {
  std::string title = "vellomar";
  std::int16_t width = 80;  // 132: condensed print for a text job
};

class PrintStream {
 public:
  explicit PrintStream(Destination destination = {});
  ~PrintStream();
  PrintStream(const PrintStream&) = delete;
  PrintStream& operator=(const PrintStream&) = delete;

  // Creates or empties the target, following a link; an ordinary file
  // holds exactly the job's bytes once it is closed. Error 55 when the
  // stream is still open; the open errors otherwise (53, 67, 68, 70, 75,
  // 76, 24, 57).
  void open(const JobInfo& job = {});
  // Writes the text with no line end, in one write towards a device.
  void write(std::string_view text);
  // Writes the text and CR LF.
  void write_line(std::string_view text);
  // Writes out what is buffered and closes. Closing a closed stream does
  // nothing; a failed close still leaves the stream closed.
  void close();
  // Closes without raising: for a job that was abandoned and for the end
  // of the program. Buffered bytes are still written out, and a queue job
  // is finished with what it was sent. An ordinary file that close() kept
  // open for the next job is let go as well.
  void close_quietly() noexcept;

  bool is_open() const { return target_ != Target::Closed; }
  bool is_raw_device() const { return target_ == Target::Device || target_ == Target::Queue; }
  const Destination& destination() const { return destination_; }

  // Called between the tries of a write that a device keeps refusing; it
  // may end the program.
  void set_while_waiting(std::function<void()> hook) { while_waiting_ = std::move(hook); }
  // How long a device may take no byte before it counts as not ready.
  void set_device_timeout(std::chrono::milliseconds timeout) { device_timeout_ = timeout; }
  // The print-queue helper to run; by default the one installed with the
  // program.
  void set_queue_helper(std::string path) { queue_helper_ = std::move(path); }
  // Write system calls made so far (for the benchmark and the tests).
  long system_writes() const { return system_writes_; }

 private:
  enum class Target { Closed, File, Device, Queue };

  void open_path(int fd, bool owned);
  bool reuse_kept_file();
  bool keeps_file_open(int fd);
  void open_queue(const JobInfo& job);
  void write_bytes(std::string_view bytes);
  void write_device(std::string_view bytes);
  // Writes all of `bytes` to a descriptor that may refuse for a while;
  // returns the errno of a failure, 0 when all went, -1 when the system
  // took none without an error.
  int write_waiting(int fd, std::string_view bytes);
  // Writes the buffer out; returns the errno of a failure, 0 if none.
  int flush_buffer();
  int close_descriptor();
  void restore_terminal_output();

  Destination destination_;
  Target target_ = Target::Closed;
  int fd_ = -1;
  bool owns_fd_ = true;
  int kept_fd_ = -1;  // the last job's ordinary file, kept open for the next
  dev_t kept_device_ = 0;
  ino_t kept_inode_ = 0;
  int keeps_files_open_ = -1;  // the answer for the file system of kept_fd_, -1 not known
  std::string buffer_;
  bool terminal_modes_saved_ = false;
  termios terminal_modes_{};
  std::unique_ptr<QueueJob> queue_;
  std::string queue_helper_;
  std::chrono::milliseconds device_timeout_{20000};
  long system_writes_ = 0;
  std::function<void()> while_waiting_;
  bool ending_ = false;  // closing quietly: no request to end is acted on
};

}  // namespace banner
