#pragma once
// The printer stream, opened on "LPT1.DOS" in the current directory for
// each print job.
//
// What the name reaches decides how the stream behaves. An ordinary file
// is written through a buffer, every byte kept, and written out at close.
// A character device (a printer, reached through a link) or a FIFO (a
// spooler) gets raw transfer: byte 26 is dropped and every write is handed
// to the system before it returns. Nothing blocks for ever: a device that
// takes no byte for the time-out is not ready.
//
// Every failure is raised as its numbered error; the bytes handed over
// before it stay handed over.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace banner {

class PrintStream {
 public:
  explicit PrintStream(std::string name = "LPT1.DOS");
  ~PrintStream();
  PrintStream(const PrintStream&) = delete;
  PrintStream& operator=(const PrintStream&) = delete;

  // Creates or empties the target, following a link; an ordinary file
  // holds exactly the job's bytes once it is closed. Error 55 when the
  // stream is still open; the open errors otherwise (53, 67, 68, 70, 75,
  // 76, 24, 57).
  void open();
  // Writes the text with no line end.
  void write(std::string_view text);
  // Writes the text and CR LF.
  void write_line(std::string_view text);
  // Writes out what is buffered and closes. Closing a closed stream does
  // nothing; a failed close still leaves the stream closed.
  void close();
  // Closes without raising: for a job that was abandoned and for the end
  // of the program. Buffered bytes are still written out.
  void close_quietly() noexcept;

  bool is_open() const { return fd_ >= 0; }
  // Where the bytes go, in words for the menu.
  std::string description() const;
  bool is_raw_device() const { return raw_; }

  // Called between the tries of a write that a device keeps refusing; it
  // may end the program.
  void set_while_waiting(std::function<void()> hook) { while_waiting_ = std::move(hook); }

  // How long a device may take no byte before it counts as not ready.
  void set_device_timeout(std::chrono::milliseconds timeout) { device_timeout_ = timeout; }
  // Write system calls made so far (for the benchmark).
  long system_writes() const { return system_writes_; }

 private:
  void write_bytes(std::string_view bytes);
  void write_device(std::string_view bytes);
  // Writes the buffer out; returns the errno of a failure, 0 if none.
  int flush_buffer();
  int close_descriptor();

  std::string name_;
  int fd_ = -1;
  bool raw_ = false;
  std::string buffer_;
  off_t file_length_ = 0;    // bytes of this job in an ordinary file
  bool stale_byte_ = false;  // the file still holds a byte of the last job
  std::chrono::milliseconds device_timeout_{20000};
  long system_writes_ = 0;
  std::function<void()> while_waiting_;
};

}  // namespace banner
