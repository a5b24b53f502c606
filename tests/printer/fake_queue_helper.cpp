// SPDX-License-Identifier: MIT
// A print-queue helper for the tests: speaks the helper's protocol, and the
// queue it is given names how it behaves.
//   accept      Ready, takes the document, Done.
//   never-ends  Ready, takes the document, then neither answers nor ends.
//   refuse-57   Failed with error 57 at once.
//   slow-accept Ready, takes the document, writes it to FAKE_HELPER_DOCUMENT,
//               waits until the file FAKE_HELPER_GO exists, Done.
//   busy        says the printer is busy, a second later Ready; then as
//               accept. An input that ends meanwhile ends it.
//   busy-forever says the printer is busy, then waits for its input to end.
//   password    asks for a password, up to three times, until the answer
//               is "sesame"; then as accept. Giving up is error 70.
//   sent-slow   Ready, takes the document, says it was sent, a second
//               later Done.
//   crash       Ready, takes the document, then dies of SIGSEGV.
//   escapes     tells a notice, then fails with error 57, both in words
//               that hold a terminal's control sequences.
//   password-record  asks for a password once and writes the frame that
//               answers it to FAKE_HELPER_DOCUMENT; then as accept, or
//               error 70 when the user gave up.
//   slow-pages  Connected, Ready, takes the document, says Alive every
//               tenth of a second for a second (making pages), Sent, Done.
//   stops-beating  as slow-pages, but falls silent after three Alives.
//   notices     Ready, takes the document, Sent, Following, then for a
//               second every tenth of a second a notice and Alive, Done.
//               An input that ends meanwhile ends it (status 0).
//   silent-follow  Ready, takes the document, Sent, Following, then nothing
//               until its input ends.
//   words-cut   says Words of 50 bytes, gives 3 of them, then waits for
//               its input to end.
//   holds       says nothing after the job's frame; once its input ends it
//               takes two seconds to end, as a helper that cancels a job.
//   sent-holds  Ready, takes the document, Sent, then nothing; once its
//               input ends it takes two seconds to end.
//   pauses-reading  Ready, then reads nothing until the file FAKE_HELPER_GO
//               exists; then takes the document, and writes it to
//               FAKE_HELPER_DOCUMENT when it comes whole.
// With FAKE_HELPER_PID set, it writes its process id there first. Every
// queue takes the job's frame first.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void tell(char kind, int value) {
  const unsigned char record[2] = {static_cast<unsigned char>(kind), static_cast<unsigned char>(value)};
  [[maybe_unused]] const ssize_t n = write(3, record, sizeof record);
}

bool read_exactly(unsigned char* into, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = read(STDIN_FILENO, into + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads frames up to the one of length 0; false when the input ended first.
bool take_document(std::string& document) {
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, 4)) return false;
    const unsigned length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<unsigned>(header[3]) << 24;
    if (length == 0) return true;
    std::string frame(length, '\0');
    if (!read_exactly(reinterpret_cast<unsigned char*>(frame.data()), length)) return false;
    document += frame;
  }
}

void note(const std::string& text) {
  tell('N', static_cast<int>(text.size()));
  [[maybe_unused]] const ssize_t n = write(3, text.data(), text.size());
}

// Whether the input ends within the time.
bool input_ends_within(int milliseconds) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, milliseconds) <= 0) return false;
  char byte = 0;
  return read(STDIN_FILENO, &byte, 1) <= 0;
}

// One frame: its bytes, or false when the input ended first.
bool read_frame(std::string& frame) {
  unsigned char header[4];
  if (!read_exactly(header, 4)) return false;
  const unsigned length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<unsigned>(header[3]) << 24;
  frame.assign(length, '\0');
  return read_exactly(reinterpret_cast<unsigned char*>(frame.data()), length);
}

bool password_given() {
  for (int tries = 0; tries < 3; ++tries) {
    note("Password for tester on printer? ");
    tell('W', 0);
    std::string answer;
    if (!read_frame(answer)) return false;
    if (answer == "Psesame") return true;
    if (answer == "X") break;
  }
  return false;
}

void write_whole(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  if (FILE* f = std::fopen(part.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(part.c_str(), path.c_str());
  }
}

void wait_for_file(const char* path) {
  for (int i = 0; i < 1000 && access(path, F_OK) != 0; ++i) usleep(10000);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* pid_file = std::getenv("FAKE_HELPER_PID")) {
    if (FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  const std::string queue = argc > 1 ? argv[argc - 1] : "";
  // The job's frame comes first.
  std::string job;
  if (!read_frame(job) || job.empty() || job[0] != 'J') return 1;
  if (queue == "refuse-57") {
    tell('E', 57);
    return 1;
  }
  if (queue == "escapes") {
    note("tray \x1b]0;owned\x07 2 is empty");
    tell('T', 0);
    note(
        "jammed \x1b[2J\x9b"
        "31m");
    tell('E', 57);
    return 1;
  }
  if (queue == "busy" || queue == "busy-forever") {
    note("the printer is busy printing another job; waiting");
    tell('B', 0);
    if (queue == "busy-forever") {
      while (!input_ends_within(1000)) {
      }
      return 1;
    }
    if (input_ends_within(1000)) return 1;
  }
  if (queue == "password-record") {
    note("Password for tester on printer? ");
    tell('W', 0);
    std::string answer;
    if (!read_frame(answer)) return 1;
    write_whole(std::getenv("FAKE_HELPER_DOCUMENT"), answer);
    if (answer.empty() || answer[0] != 'P') {
      tell('E', 70);
      return 1;
    }
  }
  if (queue == "words-cut") {
    tell('N', 50);
    [[maybe_unused]] const ssize_t n = write(3, "abc", 3);
    while (!input_ends_within(1000)) {
    }
    return 1;
  }
  if (queue == "holds") {
    while (!input_ends_within(1000)) {
    }
    sleep(2);
    return 1;
  }
  if (queue == "password" && !password_given()) {
    tell('E', 70);
    return 1;
  }
  if (queue == "slow-pages" || queue == "stops-beating") tell('C', 0);
  tell('R', 0);
  if (queue == "pauses-reading") wait_for_file(std::getenv("FAKE_HELPER_GO"));
  std::string document;
  if (!take_document(document)) return 1;
  if (queue == "sent-holds") {
    tell('S', 0);
    while (!input_ends_within(1000)) {
    }
    sleep(2);
    return 1;
  }
  if (queue == "pauses-reading") write_whole(std::getenv("FAKE_HELPER_DOCUMENT"), document);
  if (queue == "slow-accept") {
    write_whole(std::getenv("FAKE_HELPER_DOCUMENT"), document);
    wait_for_file(std::getenv("FAKE_HELPER_GO"));
  }
  if (queue == "never-ends") {
    signal(SIGTERM, SIG_IGN);
    for (;;) pause();
  }
  if (queue == "crash") {
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
  }
  if (queue == "slow-pages" || queue == "stops-beating") {
    for (int i = 0; i < 10; ++i) {
      if (queue == "stops-beating" && i == 3) {
        while (!input_ends_within(1000)) {
        }
        return 1;
      }
      tell('A', 0);
      usleep(100000);
    }
  }
  if (queue == "notices" || queue == "silent-follow") {
    tell('S', 0);
    tell('F', 0);
    for (int i = 0; i < 10 && queue == "notices"; ++i) {
      note("the paper tray is empty; the job waits there");
      tell('T', 0);
      tell('A', 0);
      if (input_ends_within(100)) return 0;
    }
    if (queue == "silent-follow") {
      while (!input_ends_within(1000)) {
      }
      return 0;
    }
  }
  if (queue == "sent-slow") {
    tell('S', 0);
    sleep(1);
  }
  tell('D', 0);
  return 0;
}
