// SPDX-License-Identifier: MIT
#include "program_link.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/posix_io.hpp"
#include "printer/frames.hpp"

namespace queue_helper {

namespace protocol = printer::queue_protocol;

// Record and error travel as two bytes in one write, and the write's result is dropped.
void say(Record record, ErrorCode error) {
  const char bytes[2] = {static_cast<char>(record), static_cast<char>(base::number(error))};
  base::write_all(protocol::kStatusDescriptor, {bytes, sizeof bytes});
}

void say_page(std::size_t number) {
  // The number has one byte, so page 300 is told as 255 instead of wrapping to 44.
  const char bytes[2] = {static_cast<char>(Record::Page), static_cast<char>(std::min<std::size_t>(number, 255))};
  base::write_all(protocol::kStatusDescriptor, {bytes, sizeof bytes});
}

void say_words(std::string words) {
  if (words.empty()) return;
  // Cut before the head is built, so that its length byte matches the bytes that follow.
  if (words.size() > protocol::kMaxWords) words.resize(protocol::kMaxWords);
  const char head[2] = {static_cast<char>(Record::Words), static_cast<char>(words.size())};
  base::write_all(protocol::kStatusDescriptor, {head, sizeof head});
  base::write_all(protocol::kStatusDescriptor, words);
}

Frame read_frame(std::string& into) {
  unsigned char header[printer::kFrameHeader];
  if (!base::read_exactly(STDIN_FILENO, header, sizeof header)) return Frame::Ended;
  const std::uint32_t length = printer::frame_length(header);
  // `into` still holds the previous frame here, so callers may use it only after Read.
  if (length == 0) return Frame::Finish;
  if (length > protocol::kMaxFrame) return Frame::Ended;
  into.resize(length);
  return base::read_exactly(STDIN_FILENO, into.data(), length) ? Frame::Read : Frame::Ended;
}

Frame read_password_frame(char& kind, base::SecretBuffer& password, std::string& job_frame) {
  password.clear();
  unsigned char header[printer::kFrameHeader];
  if (!base::read_exactly(STDIN_FILENO, header, sizeof header)) return Frame::Ended;
  const std::uint32_t length = printer::frame_length(header);
  if (length == 0 || length > protocol::kMaxFrame) return Frame::Ended;
  if (!base::read_exactly(STDIN_FILENO, &kind, 1)) return Frame::Ended;
  if (kind == protocol::kJobFrame && job_frame.empty()) {
    // The kind byte is already read, so it is put back in front: take_job expects it at index 0.
    job_frame.assign(length, protocol::kJobFrame);
    if (!base::read_exactly(STDIN_FILENO, job_frame.data() + 1, length - 1)) return Frame::Ended;
    // job_frame is no longer empty, so this goes one call deep at most; a second job frame is
    // handled as an answer.
    return read_password_frame(kind, password, job_frame);
  }
  if (length > 1 + base::SecretBuffer::kCapacity) return Frame::Ended;
  char* into = password.resize_for_writing(length - 1);
  if (into != nullptr && base::read_exactly(STDIN_FILENO, into, length - 1)) return Frame::Read;
  // A read that ended early may have left part of a password in the buffer.
  password.clear();
  return Frame::Ended;
}

bool program_gave_up_within(std::chrono::milliseconds time) {
  using Clock = std::chrono::steady_clock;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const auto deadline = Clock::now() + time;
  for (;;) {
    // Worked out anew each round, so signals don't lengthen the wait: interrupted 300 ms into
    // 1000, poll gets at most 700 more.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll wait without end.
    if (left <= 0) return false;
    const int ready = ::poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // Bytes to read count as well as the end of input; a poll error counts as time run out.
    return ready > 0;
  }
}

bool program_gone() {
  // Asked for no event, poll tells only of the hang-up.
  pollfd in{STDIN_FILENO, 0, 0};
  return ::poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR)) != 0;
}

void Heartbeat::beat() {
  const auto now = std::chrono::steady_clock::now();
  // last_ moves only when a record goes out: after one at 0 s, a beat at 0.4 s is silent and one
  // at 1.1 s speaks.
  if (now - last_ < std::chrono::seconds(1)) return;
  last_ = now;
  say(Record::Alive);
}

void fail(ErrorCode error, std::string words) { throw Ending{error, std::move(words), 1}; }

void fail(printer::ipp::Failure failure) { fail(failure.error, std::move(failure.words)); }

void end_cut_short() { throw Ending{}; }

void end_if_program_gone() {
  if (program_gone()) end_cut_short();
}

// Status 0 with no error: main says nothing more, and the job, wholly sent by then, is not
// cancelled.
void stop_following() { throw Ending{ErrorCode::None, {}, 0}; }

}  // namespace queue_helper
