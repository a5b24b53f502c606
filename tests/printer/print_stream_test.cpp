// SPDX-License-Identifier: MIT
// The printer stream against real targets: files, FIFOs, devices and faults.

#include "printer/print_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "support/fifo_reader.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/recording_trap.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace printer {
namespace {

using testing_support::read_file;
using testing_support::RecordingTrap;
using testing_support::TempDir;

void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// One whole job: open, the bytes, close.
void print_job(PrintStream& stream, const std::string& bytes) {
  stream.open();
  stream.write(bytes);
  stream.close();
}

struct PrintStreamTest : ::testing::Test {
  // The program ignores SIGPIPE (main and the terminal adapter see to it),
  // so that a spooler that goes away is a write fault.
  PrintStreamTest() { std::signal(SIGPIPE, SIG_IGN); }
  std::string name() const { return dir / "LPT1.DOS"; }
  TempDir dir;
  RecordingTrap trap;
};

TEST_F(PrintStreamTest, OrdinaryFileKeepsEveryByteAndIsEmptiedOnOpen) {
  write_file(name(), "old contents that must go");
  PrintStream stream(Destination::path(name()));
  stream.open();
  EXPECT_FALSE(stream.raw_transfer());
  stream.write("A\x1a");
  stream.write_line("B");
  stream.close();
  EXPECT_EQ(read_file(name()),
            "A\x1a"
            "B\r\n");
  EXPECT_TRUE(trap.codes.empty());
}

TEST_F(PrintStreamTest, JobWithNothingWrittenLeavesAnEmptyFile) {
  write_file(name(), "an older, longer banner");
  PrintStream stream(Destination::path(name()));
  stream.open();
  stream.close();
  EXPECT_EQ(read_file(name()), "");
  stream.open();
  stream.write("ab");
  stream.close();
  stream.open();
  stream.write("c");
  stream.close();
  EXPECT_EQ(read_file(name()), "c") << "each job empties what the last one left";
}

// A spooler that watches the directory for files written and closed sees
// every banner as it is finished, not at the program's end.
TEST_F(PrintStreamTest, EveryJobIsOneCompleteWriteAndClose) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
  const auto closes_after_writing = [watch] {
    int count = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
      for (char* at = events; at < events + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_CLOSE_WRITE) != 0) ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  };
  PrintStream stream(Destination::path(name()));
  print_job(stream, "first banner");
  EXPECT_EQ(closes_after_writing(), 1) << "the first job was closed after it was written";
  EXPECT_EQ(read_file(name()), "first banner");
  print_job(stream, "second");
  EXPECT_EQ(closes_after_writing(), 1) << "the second job too, before the program ends";
  EXPECT_EQ(read_file(name()), "second");
  ::close(watch);
}

// Each job opens the name afresh: a file moved away between two jobs keeps
// the first one, and the second goes where the name leads now.
TEST_F(PrintStreamTest, AFileMovedAwayBetweenJobsKeepsTheFirstJob) {
  PrintStream stream(Destination::path(name()));
  print_job(stream, "first banner");
  ASSERT_EQ(rename(name().c_str(), (dir / "first.txt").c_str()), 0);
  write_file(name(), "");
  print_job(stream, "second banner");
  EXPECT_EQ(read_file(dir / "first.txt"), "first banner");
  EXPECT_EQ(read_file(name()), "second banner");
}

TEST_F(PrintStreamTest, OrdinaryFileIsWrittenInAHandfulOfSystemCalls) {
  PrintStream stream(Destination::path(name()));
  stream.open();
  for (int i = 0; i < 5000; ++i) stream.write("  xxxxx  ");
  stream.close();
  EXPECT_EQ(read_file(name()).size(), 45000u);
  EXPECT_LE(stream.system_writes(), 2);
}

TEST_F(PrintStreamTest, NewFileGetsModeFromTheUmask) {
  const mode_t old = umask(027);
  PrintStream stream(Destination::path(name()));
  stream.open();
  stream.close();
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(name().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PrintStreamTest, LinkToAFileIsFollowed) {
  ASSERT_EQ(symlink((dir / "real.txt").c_str(), name().c_str()), 0);
  PrintStream stream(Destination::path(name()));
  stream.open();
  stream.write_line("X");
  stream.close();
  EXPECT_EQ(read_file(dir / "real.txt"), "X\r\n");
}

TEST_F(PrintStreamTest, OpenFailures) {
  struct Case {
    const char* what;
    std::function<std::string(const TempDir&)> arrange;  // gives the name to open
    int error;
  };
  const std::vector<Case> cases = {
      {"the running program itself (a busy text file)",
       [](const TempDir& d) {
         EXPECT_EQ(symlink("/proc/self/exe", (d / "LPT1.DOS").c_str()), 0);
         return d / "LPT1.DOS";
       },
       70},
      {"a directory in the name's place",
       [](const TempDir& d) {
         mkdir((d / "LPT1.DOS").c_str(), 0755);
         return d / "LPT1.DOS";
       },
       75},
      {"a link into a missing directory",
       [](const TempDir& d) {
         EXPECT_EQ(symlink((d / "gone/printer").c_str(), (d / "LPT1.DOS").c_str()), 0);
         return d / "LPT1.DOS";
       },
       76},
      {"a path through a file",
       [](const TempDir& d) {
         std::fclose(std::fopen((d / "plain").c_str(), "w"));
         return d / "plain/LPT1.DOS";
       },
       76},
      {"a missing directory in the name", [](const TempDir& d) { return d / "missing/LPT1.DOS"; }, 53},
      {"a link loop",
       [](const TempDir& d) {
         EXPECT_EQ(symlink("LPT1.DOS", (d / "LPT1.DOS").c_str()), 0);
         return d / "LPT1.DOS";
       },
       75},
      {"a FIFO with no reader",
       [](const TempDir& d) {
         mkfifo((d / "LPT1.DOS").c_str(), 0600);
         return d / "LPT1.DOS";
       },
       24},
  };
  for (const auto& c : cases) {
    TempDir d;
    PrintStream stream(Destination::path(c.arrange(d)));
    EXPECT_EQ(trap.error_of([&] { stream.open(); }), c.error) << c.what;
    EXPECT_FALSE(stream.is_open()) << c.what;
  }
}

TEST_F(PrintStreamTest, OpenInARemovedDirectoryIsDeviceUnavailable) {
  TempDir d;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string gone = d / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  PrintStream stream;  // "LPT1.DOS" in the current directory
  const int error = trap.error_of([&] { stream.open(); });
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(error, 68);
}

// What a user without the rights meets. The open runs as "nobody" in a
// child process, so that these cases are covered when the tests run as root.
TEST(PrintStreamPermissions, RefusedOpensAreAccessErrors) {
  const struct {
    const char* name;
    mode_t directory_mode;
    bool existing_file;  // LPT1.DOS there already, read-only, owned by the tests' user
    int error;
  } cases[] = {
      {"read-only directory", 0555, false, 75},
      {"read-only file", 0777, true, 75},
  };
  for (const auto& c : cases) {
    TempDir dir;
    chmod(dir.path().c_str(), 0755);  // the temp dir's parent part must be passable
    const std::string here = dir / "here";
    mkdir(here.c_str(), 0755);
    if (c.existing_file) {
      FILE* f = std::fopen((here + "/LPT1.DOS").c_str(), "w");
      std::fputs("kept", f);
      std::fclose(f);
      chmod((here + "/LPT1.DOS").c_str(), 0444);
    }
    chmod(here.c_str(), c.directory_mode);
    const int error = testing_support::as_unprivileged_user(here, [] {
      RecordingTrap trap;
      PrintStream stream(Destination::path(std::string("LPT1.DOS")));
      return trap.error_of([&] { stream.open(); });
    });
    EXPECT_EQ(error, c.error) << c.name;
    if (c.existing_file) {
      chmod(here.c_str(), 0755);
      EXPECT_EQ(read_file(here + "/LPT1.DOS"), "kept") << c.name;
    }
  }
}

// The file is opened for every job, so the system's own check of the
// rights is made for every job.
TEST(PrintStreamPermissions, AFileMadeReadOnlyBetweenJobsIsRefusedAndKept) {
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  const int error = testing_support::as_unprivileged_user(dir.path(), [] {
    RecordingTrap trap;
    PrintStream stream(Destination::path(std::string("LPT1.DOS")));
    if (trap.error_of([&] { print_job(stream, "first"); }) != 0) return 200;
    chmod("LPT1.DOS", 0444);
    return trap.error_of([&] { print_job(stream, "second"); });
  });
  EXPECT_EQ(error, 75);
  EXPECT_EQ(read_file(dir / "LPT1.DOS"), "first");
}

TEST_F(PrintStreamTest, OpenWhileOpenIsError55) {
  PrintStream stream(Destination::path(name()));
  stream.open();
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 55);
  stream.close();
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 0) << "a closed stream opens afresh";
}

TEST_F(PrintStreamTest, WriteWhenClosedIsError52AndCloseTwiceIsHarmless) {
  PrintStream stream(Destination::path(name()));
  EXPECT_EQ(trap.error_of([&] { stream.write("x"); }), 52);
  EXPECT_EQ(trap.error_of([&] { stream.close(); }), 0);
}

// What real devices answer a write, as the error numbers of the band and of
// the closing lines; a failed write leaves the stream open.
TEST_F(PrintStreamTest, DevicesThatRefuseOrTakeEverything) {
  const struct {
    const char* device;
    int error;
  } cases[] = {{"/dev/full", 27}, {"/dev/null", 0}};
  for (const auto& c : cases) {
    TempDir d;
    ASSERT_EQ(symlink(c.device, (d / "LPT1.DOS").c_str()), 0);
    PrintStream stream(Destination::path(d / "LPT1.DOS"));
    stream.open();
    EXPECT_TRUE(stream.raw_transfer()) << c.device;
    EXPECT_EQ(trap.error_of([&] { stream.write("band"); }), c.error) << c.device;
    EXPECT_TRUE(stream.is_open()) << c.device;
    EXPECT_EQ(trap.error_of([&] { stream.write_line(" "); }), c.error) << c.device;
    EXPECT_EQ(trap.error_of([&] { stream.close(); }), 0) << c.device;
  }
}

TEST_F(PrintStreamTest, SpoolerThatGoesAwayIsAWriteFault) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  const int spooler = ::open(name().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(spooler, 0);
  PrintStream stream(Destination::path(name()));
  stream.open();
  stream.write_line("first row");
  char buffer[64];
  EXPECT_EQ(::read(spooler, buffer, sizeof buffer), 11);
  ::close(spooler);  // the spooler goes away
  EXPECT_EQ(trap.error_of([&] { stream.write_line("second row"); }), 25);
  stream.close_quietly();
}

TEST_F(PrintStreamTest, DeviceThatTakesNothingIsNotReadyAfterTheTimeout) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  // A reader that holds the FIFO open and never reads: the pipe fills up.
  const int reader = ::open(name().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PrintStream stream(Destination::path(name()));
  stream.set_device_timeout(std::chrono::milliseconds(300));
  stream.open();
  const auto start = std::chrono::steady_clock::now();
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(trap.error_of([&] { stream.write(big); }), 24);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(5)) << "no hang";
  stream.close_quietly();
  ::close(reader);
}

// A spooler that goes away from its FIFO mid-job is a write fault of the
// printer, not a reader that went as a filter's does (which ends the run
// without a word).
TEST_F(PrintStreamTest, ASpoolerThatGoesAwayIsAWriteFault) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  const int reader = ::open(name().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PrintStream stream(Destination::path(name()));
  stream.open();
  ::close(reader);
  EXPECT_EQ(trap.error_of([&] { stream.write("band"); }), 25);
  EXPECT_FALSE(stream.reader_gone());
  stream.close_quietly();
}

TEST_F(PrintStreamTest, SlowSpoolerIsWaitedForNotFailed) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  testing_support::FifoReader spooler(name(), 200);
  PrintStream stream(Destination::path(name()));
  stream.open();
  const std::string big(300000, 'y');
  EXPECT_EQ(trap.error_of([&] { stream.write(big); }), 0);
  stream.close();
  EXPECT_EQ(spooler.received().size(), big.size()) << "partial writes are continued";
}

}  // namespace
}  // namespace printer

namespace printer {
namespace {

// Runs `body` in a child process; its exit status, or -1 when it died.
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output's file description is shared with the shell: a job to it
// changes none of its modes, so that a kill in mid-job leaves the shell's
// terminal or pipe as it was.
TEST(PrintStreamToStandardOutput, LeavesTheSharedModesAsTheyStand) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int pty_main = -1;
  int pty_side = -1;
  testing_support::require_pseudo_terminal();
  ASSERT_EQ(openpty(&pty_main, &pty_side, nullptr, nullptr, nullptr), 0);
  for (const int target : {pipe_ends[1], pty_side}) {
    const int status = in_child([target] {
      std::signal(SIGPIPE, SIG_IGN);
      dup2(target, STDOUT_FILENO);
      termios before{};
      const bool terminal = tcgetattr(STDOUT_FILENO, &before) == 0;
      const int flags = fcntl(STDOUT_FILENO, F_GETFL);
      testing_support::RecordingTrap trap;
      PrintStream stream(Destination::standard_output());
      if (trap.error_of([&] { stream.open(); }) != 0) return 10;
      if (trap.error_of([&] { stream.write_line("HI"); }) != 0) return 11;
      // In mid-job, where a kill would leave them.
      if (fcntl(STDOUT_FILENO, F_GETFL) != flags) return 12;
      termios during{};
      if (terminal && (tcgetattr(STDOUT_FILENO, &during) != 0 || during.c_oflag != before.c_oflag)) return 13;
      stream.close();
      return 0;
    });
    EXPECT_EQ(status, 0) << (target == pty_side ? "a terminal" : "a pipe");
  }
  char buffer[64];
  EXPECT_GT(::read(pipe_ends[0], buffer, sizeof buffer), 0);
  for (const int fd : {pipe_ends[0], pipe_ends[1], pty_main, pty_side}) ::close(fd);
}

// A read-only file system, made for the test in a mount namespace of its
// own: the open is refused as permission denied.
TEST(PrintStreamOnAReadOnlyFileSystem, IsPermissionDenied) {
  TempDir dir;
  const int status = in_child([&dir] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 99;
    if (mount("tmpfs", dir.path().c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) return 99;
    testing_support::RecordingTrap trap;
    PrintStream stream(Destination::path(dir / "LPT1.DOS"));
    return trap.error_of([&] { stream.open(); });
  });
  if (status == 99) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 70);
}

}  // namespace
}  // namespace printer
