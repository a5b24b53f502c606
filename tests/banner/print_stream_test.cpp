// The printer stream against real targets: files, FIFOs, devices and faults.

#include "banner/print_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/fifo_reader.hpp"
#include "support/recording_trap.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace banner {
namespace {

using testing_support::read_file;
using testing_support::RecordingTrap;
using testing_support::TempDir;

// Drives PrintStream through open, write and close against real file system objects: ordinary
// files, links, FIFOs and devices, mostly placed under the one name that name() gives. What
// arrived is read back from the file or from the FIFO's other end. Errors are seen through the
// recording trap, whose error_of() runs a call and gives the number it raised, or 0 for none. The
// test framework builds a new fixture for each test, so directory and trap start fresh.
struct PrintStreamTest : ::testing::Test {
  std::string name() const { return dir / "LPT1.DOS"; }
  TempDir dir;
  RecordingTrap trap;
};

// On an ordinary file byte 26 is kept as data, and write_line adds CR LF. The older text is longer
// than the new job, so a missing truncation would leave its tail behind.
TEST_F(PrintStreamTest, OrdinaryFileKeepsEveryByteAndIsEmptiedOnOpen) {
  {
    FILE* f = std::fopen(name().c_str(), "w");
    std::fputs("old contents that must go", f);
    std::fclose(f);
  }
  PrintStream stream(name());
  stream.open();
  EXPECT_FALSE(stream.is_raw_device());
  stream.write("A\x1a");
  stream.write_line("B");
  stream.close();
  // The literal is split because a hex escape takes every hex digit that follows: "\x1aB" would be
  // read as one escape.
  EXPECT_EQ(read_file(name()),
            "A\x1a"
            "B\r\n");
  EXPECT_TRUE(trap.codes.empty());
}

TEST_F(PrintStreamTest, JobWithNothingWrittenLeavesAnEmptyFile) {
  {
    FILE* f = std::fopen(name().c_str(), "w");
    std::fputs("an older, longer banner", f);
    std::fclose(f);
  }
  PrintStream stream(name());
  stream.open();
  stream.close();
  EXPECT_EQ(read_file(name()), "");
  // The same stream object is opened again for two more jobs. Without emptying at the open, the
  // last one would leave "cb".
  stream.open();
  stream.write("ab");
  stream.close();
  stream.open();
  stream.write("c");
  stream.close();
  EXPECT_EQ(read_file(name()), "c") << "each job empties what the last one left";
}

// Whether the file's data still waits in memory for blocks (delayed
// allocation), or the file system has started writing it out.
bool waits_for_blocks(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // A fiemap with room for one extent after it.
  alignas(fiemap) unsigned char request[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
  // A fiemap ends in an open array of extents, so the buffer above supplies the storage for one,
  // and fm_extent_count tells the kernel not to fill in more.
  auto* map = reinterpret_cast<fiemap*>(request);
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 1;
  // A refused ioctl or a file without extents counts as not waiting. The result stays in the local
  // buffer, so it can be read after the descriptor is closed.
  const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
  ::close(fd);
  return mapped && (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_DELALLOC) != 0;
}

// By default ext4 starts writing a file out at its close if the file was cut to length zero while
// it held data. The test makes an older job, prints over it and checks that the close did not set
// this off.
TEST_F(PrintStreamTest, EmptyingAnOlderJobDoesNotMakeTheCloseWriteTheFileOut) {
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
  // Other file systems skip the test instead of failing it, as the extent flag checked at the end
  // depends on delayed allocation.
  if (fs.f_type != 0xEF53) GTEST_SKIP() << "delayed allocation is checked on ext4";
  {
    FILE* f = std::fopen(name().c_str(), "w");
    std::fputs(std::string(20000, 'o').c_str(), f);
    std::fflush(f);
    // fflush has to come first, because fsync covers just what has left the stdio buffer.
    ASSERT_EQ(fsync(fileno(f)), 0);  // the older job is on disk
    std::fclose(f);
  }
  {
    PrintStream stream(name());
    stream.open();
    stream.write(std::string(9750, 'n'));
    stream.close();
  }
  // This read does not give the data its blocks. The check below must follow soon, since the
  // kernel writes waiting data out by itself after a while.
  EXPECT_EQ(read_file(name()), std::string(9750, 'n'));
  // A write-out at the close would have given the data its blocks.
  EXPECT_TRUE(waits_for_blocks(name())) << "the close after emptying the file wrote it out";
}

// 5000 pieces of 9 characters make 45000 bytes. Two system writes at most means that the pieces
// are gathered in memory and not sent one by one.
TEST_F(PrintStreamTest, OrdinaryFileIsWrittenInAHandfulOfSystemCalls) {
  PrintStream stream(name());
  stream.open();
  for (int i = 0; i < 5000; ++i) stream.write("  xxxxx  ");
  stream.close();
  EXPECT_EQ(read_file(name()).size(), 45000u);
  EXPECT_LE(stream.system_writes(), 2);
}

// A mode of 0666 under umask 027 leaves 0640. The umask belongs to the whole process, so it is put
// back before the first assertion that could leave the test early.
TEST_F(PrintStreamTest, NewFileGetsModeFromTheUmask) {
  const mode_t old = umask(027);
  PrintStream stream(name());
  stream.open();
  stream.close();
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(name().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The link's target does not exist yet, so the open has to create it through the link.
TEST_F(PrintStreamTest, LinkToAFileIsFollowed) {
  ASSERT_EQ(symlink((dir / "real.txt").c_str(), name().c_str()), 0);
  PrintStream stream(name());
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
  // The numbers separate cases that look alike: a missing directory in the name itself gives 53,
  // but one reached through a link gives 76. The system reports both as "no such file", so the
  // error code of the open alone cannot tell them apart.
  const std::vector<Case> cases = {
      {"a directory in the name's place",
       [](const TempDir& d) {
         mkdir((d / "LPT1.DOS").c_str(), 0755);
         return d / "LPT1.DOS";
       },
       75},
      {"a link into a missing directory",
       [](const TempDir& d) {
         symlink((d / "gone/printer").c_str(), (d / "LPT1.DOS").c_str());
         return d / "LPT1.DOS";
       },
       76},
      {"a path through a file",
       [](const TempDir& d) {
         // An empty ordinary file, which the returned name then uses as if it were a directory.
         std::fclose(std::fopen((d / "plain").c_str(), "w"));
         return d / "plain/LPT1.DOS";
       },
       76},
      {"a missing directory in the name", [](const TempDir& d) { return d / "missing/LPT1.DOS"; }, 53},
      {"a link loop",
       [](const TempDir& d) {
         // The link points to itself, so resolving it has no end.
         symlink("LPT1.DOS", (d / "LPT1.DOS").c_str());
         return d / "LPT1.DOS";
       },
       75},
      {"a FIFO with no reader",
       [](const TempDir& d) {
         // A plain open for writing would block on a FIFO until a reader came; the expected 24
         // means that the open returns instead.
         mkfifo((d / "LPT1.DOS").c_str(), 0600);
         return d / "LPT1.DOS";
       },
       24},
  };
  for (const auto& c : cases) {
    // Every case arranges its own directory, since most of them create something under the same
    // name. It is declared before the stream and so outlives it.
    TempDir d;
    PrintStream stream(c.arrange(d));
    EXPECT_EQ(trap.error_of([&] { stream.open(); }), c.error) << c.what;
    EXPECT_FALSE(stream.is_open()) << c.what;
  }
}

// The current directory is removed while the process stands in it, so even a bare file name cannot
// be created. That is expected to be 68, not the 53 of a missing directory in the name.
TEST_F(PrintStreamTest, OpenInARemovedDirectoryIsDeviceUnavailable) {
  TempDir d;
  char here[4096];
  // Taken before the move, because the way back needs a path that does not depend on the removed
  // directory.
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string gone = d / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  PrintStream stream;  // "LPT1.DOS" in the current directory
  // The number is kept and compared only after the change back, so a wrong one does not leave
  // later tests in a directory that is gone.
  const int error = trap.error_of([&] { stream.open(); });
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(error, 68);
}

// What a user without the rights meets. The open runs as "nobody" in a
// child process, so that these cases are covered when the tests run as root.
TEST(PrintStreamPermissions, RefusedOpensAreAccessErrors) {
  // Each case blocks one thing. In the first the directory refuses a new file; in the second
  // anyone may write to the directory, so the refusal comes from the file's own mode 0444.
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
    // The trap and the stream are made inside the function that the child runs, and the error
    // number comes back as its result.
    const int error = testing_support::as_unprivileged_user(here, [] {
      RecordingTrap trap;
      PrintStream stream(std::string("LPT1.DOS"));
      return trap.error_of([&] { stream.open(); });
    });
    EXPECT_EQ(error, c.error) << c.name;
    if (c.existing_file) {
      chmod(here.c_str(), 0755);
      // The old text shows that a refused open has not emptied the file.
      EXPECT_EQ(read_file(here + "/LPT1.DOS"), "kept") << c.name;
    }
  }
}

// The second open fails without spoiling the first: the stream can still be closed and then opened
// again.
TEST_F(PrintStreamTest, OpenWhileOpenIsError55) {
  PrintStream stream(name());
  stream.open();
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 55);
  stream.close();
  EXPECT_EQ(trap.error_of([&] { stream.open(); }), 0) << "a closed stream opens afresh";
}

// Both calls meet a stream that was never opened: the write raises 52, the close raises nothing.
TEST_F(PrintStreamTest, WriteWhenClosedIsError52AndCloseTwiceIsHarmless) {
  PrintStream stream(name());
  EXPECT_EQ(trap.error_of([&] { stream.write("x"); }), 52);
  EXPECT_EQ(trap.error_of([&] { stream.close(); }), 0);
}

// /dev/full opens normally and refuses each write for lack of space. The error comes from the
// write itself, so device output is not held back until the close, which then has nothing left to
// fail on.
TEST_F(PrintStreamTest, FullDeviceIsPaperOut) {
  ASSERT_EQ(symlink("/dev/full", name().c_str()), 0);
  PrintStream stream(name());
  stream.open();
  EXPECT_TRUE(stream.is_raw_device());
  EXPECT_EQ(trap.error_of([&] { stream.write("band"); }), 27);
  EXPECT_TRUE(stream.is_open()) << "a failed write leaves the stream open";
  EXPECT_EQ(trap.error_of([&] { stream.write_line(" "); }), 27);
  EXPECT_EQ(trap.error_of([&] { stream.close(); }), 0);
}

TEST_F(PrintStreamTest, NullDeviceTakesEverything) {
  ASSERT_EQ(symlink("/dev/null", name().c_str()), 0);
  PrintStream stream(name());
  stream.open();
  EXPECT_EQ(trap.error_of([&] { stream.write_line("to the bit bucket"); }), 0);
  stream.close();
}

TEST_F(PrintStreamTest, SpoolerThatGoesAwayIsAWriteFault) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  // The reading end is opened first, so that the stream finds a reader. O_NONBLOCK keeps this open
  // from waiting for a writer.
  const int spooler = ::open(name().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(spooler, 0);
  PrintStream stream(name());
  stream.open();
  stream.write_line("first row");
  char buffer[64];
  // "first row" is 9 characters and CR LF makes 11. They can be read while the stream is still
  // open, so the line was passed on at once.
  EXPECT_EQ(::read(spooler, buffer, sizeof buffer), 11);
  ::close(spooler);  // the spooler goes away
  // Writing to a FIFO without a reader raises SIGPIPE, which by default ends the process; getting
  // 25 here also shows that the signal does not do so.
  EXPECT_EQ(trap.error_of([&] { stream.write_line("second row"); }), 25);
  stream.close_quietly();
}

TEST_F(PrintStreamTest, DeviceThatTakesNothingIsNotReadyAfterTheTimeout) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  // A reader that holds the FIFO open and never reads: the pipe fills up.
  const int reader = ::open(name().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PrintStream stream(name());
  // Set before the open and kept short, so that the test does not wait out a longer limit.
  stream.set_device_timeout(std::chrono::milliseconds(300));
  stream.open();
  const auto start = std::chrono::steady_clock::now();
  // 1048576 bytes are far more than the 65536 a Linux pipe holds by default, so the write must
  // stall part of the way.
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(trap.error_of([&] { stream.write(big); }), 24);
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the stream did wait before it gave up; it lies under the 300 ms set
  // above to allow for timer slack.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(5)) << "no hang";
  stream.close_quietly();
  ::close(reader);
}

TEST_F(PrintStreamTest, SlowSpoolerIsWaitedForNotFailed) {
  ASSERT_EQ(mkfifo(name().c_str(), 0600), 0);
  testing_support::FifoReader spooler(name(), 200);
  PrintStream stream(name());
  stream.open();
  // More than a pipe holds by default, so the write gets through only in pieces as the reader
  // makes room.
  const std::string big(300000, 'y');
  EXPECT_EQ(trap.error_of([&] { stream.write(big); }), 0);
  // The close comes before the count, because a FIFO's reader sees the end of the data only when
  // the writing end is closed.
  stream.close();
  EXPECT_EQ(spooler.received().size(), big.size()) << "partial writes are continued";
}

}  // namespace
}  // namespace banner
