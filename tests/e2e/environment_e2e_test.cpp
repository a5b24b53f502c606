// The environments users meet: terminals without cursor addressing, closed
// or odd standard descriptors, resource limits, damaged terminal
// descriptions, TERM values that are not names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/temp_dir.hpp"
#include "support/terminfo.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;
using testing_support::TempDir;

// A terminal without cursor addressing gets the menu as plain lines, and
// what is typed into a line entry is seen as it is typed.
TEST(Environment, DumbTerminalGetsPlainLinesAndTheEntryEchoes) {
  SessionOptions options;
  options.term = "dumb";
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_TRUE(t.screen_contains("\n" + testing_support::kTitle + "\n"))
      << "one menu line a screen line: " << t.screen_text();
  EXPECT_TRUE(t.screen_contains("\n     <1> Centered   = Yes\n"));
  t.send("1");
  ASSERT_TRUE(t.wait_for_text("<1> Centered   = No")) << "a toggle writes the menu again";
  t.send("4hello");
  ASSERT_TRUE(t.wait_for_text("What is the message : hello")) << t.screen_text();
  t.send("\r6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.screen_contains("<4> Message    = HELLO"));
  EXPECT_EQ(t.output().find("\x1b["), std::string::npos) << "no escape sequences for a dumb terminal";
}

// A TERM that holds an escape sequence is told about with its control
// characters made visible, so that it cannot act on the terminal.
TEST(Environment, ATermValueIsShownWithItsControlsVisible) {
  SessionOptions options;
  options.term = "\x1b]0;owned\x07";
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_TRUE(t.screen_contains("cannot drive terminal type \"^[]0;owned^G\"")) << t.screen_text();
  EXPECT_EQ(t.output().find("\x1b]0;owned"), std::string::npos);
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Runs the program with standard descriptor `closed` closed, input from
// `input`, in `dir`; its exit status.
int run_with_closed(const std::string& dir, int closed, const std::string& input) {
  const std::string in_path = dir + "/in.txt";
  std::ofstream(in_path) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(open(in_path.c_str(), O_RDONLY), 0);
    dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    close(closed);
    execl(program_under_test(), "vellomar", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);  // it hangs
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Environment, ClosedStandardDescriptorsAreEmpty) {
  {
    const TempDir dir;
    EXPECT_EQ(run_with_closed(dir.path(), STDIN_FILENO, "5"), 0) << "a closed input is an empty input";
    EXPECT_EQ(read_file(dir / "out.txt").rfind("\n\n" + testing_support::kTitle + "\n", 0), 0u);
    EXPECT_EQ(read_file(dir / "LPT1.DOS"), "") << "no key came";
  }
  for (const int closed : {STDOUT_FILENO, STDERR_FILENO}) {
    const TempDir dir;
    EXPECT_EQ(run_with_closed(dir.path(), closed, "4hi\n5"), 0) << closed;
    EXPECT_EQ(read_file(dir / "LPT1.DOS").size(), 412u) << "printed as ever, descriptor " << closed << " closed";
  }
}

TEST(Environment, InputThatIsADirectoryEnds) {
  const TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(open(".", O_RDONLY | O_DIRECTORY), 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    execl(program_under_test(), "vellomar", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A file size limit (ulimit -f) is a full disk: a numbered report, and the
// program goes on, instead of dying of SIGXFSZ.
TEST(Environment, AFileSizeLimitIsADiskFullReport) {
  const TempDir dir;
  std::ofstream(dir / "in.txt") << "4" + std::string(255, 'W') + "\n5C6";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const rlimit limit{2048, 2048};
    setrlimit(RLIMIT_FSIZE, &limit);
    dup2(open("in.txt", O_RDONLY), 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execl(program_under_test(), "vellomar", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_file(dir / "out.txt").find("** Disk Error, ERR# 61 "), std::string::npos)
      << read_file(dir / "out.txt");
}

// A damaged terminal description: whatever the terminal library makes of
// it, the terminal has its modes back when the program has ended.
TEST(Environment, ADamagedTerminfoEntryLeavesTheTerminalAsItWas) {
  std::string entry;
  for (const char* source : {"/usr/share/terminfo/x/xterm-256color", "/lib/terminfo/x/xterm-256color"})
    if (entry.empty()) entry = read_file(source);
  ASSERT_FALSE(entry.empty()) << "no terminfo entry for xterm-256color";
  std::uint32_t state = 12345;
  for (int variant = 0; variant < 12; ++variant) {
    const TempDir dir;
    mkdir((dir / "x").c_str(), 0755);
    std::string damaged = entry;
    for (int flip = 0; flip < 6; ++flip) {
      state = state * 1664525U + 1013904223U;
      damaged[12 + (state >> 8) % (damaged.size() - 12)] ^= static_cast<char>(1U << ((state >> 4) % 8));
    }
    std::ofstream(dir / "x/xterm-256color", std::ios::binary) << damaged;
    SessionOptions options;
    options.extra_env = {"TERMINFO=" + dir.path()};
    TerminalSession t(options);
    t.wait_for_text(kMenuPrompt, 2s);
    if (!t.exited()) t.send("6");
    if (t.wait_exit(2s) < 0) {
      t.signal(SIGTERM);
      t.wait_exit(2s);
    }
    EXPECT_TRUE(t.exited()) << "variant " << variant;
    EXPECT_TRUE(t.line_modes()) << "variant " << variant << ": the terminal's modes are back";
  }
}

// What each terminal type is sent: keypad-transmit mode on at the start and
// off at the end, so that the keys the entry names are the keys that come;
// the cursor colour where the type can set it; the type's own cursor style
// again at the end where Ss is the DECSCUSR form.
TEST(Environment, TerminalTypesGetKeypadModeCursorColourAndTheirOwnCursorStyleBack) {
  for (const std::string type : {"xterm-256color", "tmux-256color", "screen-256color", "rxvt-unicode-256color"}) {
    auto caps = testing_support::terminfo(type);
    if (caps.empty()) continue;
    SessionOptions options;
    options.term = type;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << type;
    ASSERT_NE(caps.count("smkx"), 0u) << type;
    EXPECT_NE(t.output().find(caps["smkx"]), std::string::npos) << type << ": keypad-transmit mode";
    if (caps.count("Cs") != 0) {
      EXPECT_NE(t.output().find("rgb:aa/aa/aa"), std::string::npos) << type << ": the cursor in the text's grey";
    }
    t.send("4");
    ASSERT_TRUE(t.wait_for_text("What is the message :")) << type;
    t.send(caps["kich1"] + "x");  // Ins: insert mode, the block cursor
    ASSERT_TRUE(t.wait_for_text("What is the message : x")) << type;
    if (caps.count("Ss") == 0) {
      EXPECT_NE(t.output().find(caps["cvvis"]), std::string::npos) << type << ": the very visible cursor";
    }
    t.send("\r6");
    ASSERT_EQ(t.wait_exit(), 0) << type;
    EXPECT_NE(t.output().rfind(caps["rmkx"]), std::string::npos) << type << ": keypad mode off at the end";
    if (caps.count("Ss") != 0) {
      EXPECT_NE(t.output().find("\x1b[0 q"), std::string::npos) << type << ": the terminal's own cursor style";
      EXPECT_EQ(t.output().find("\x1b[2 q", t.output().rfind(caps["rmkx"])), std::string::npos) << type;
    }
    if (caps.count("Cr") != 0) {
      EXPECT_NE(t.output().rfind(caps["Cr"]), std::string::npos) << type << ": the cursor colour put back";
    }
  }
}

}  // namespace
}  // namespace e2e
