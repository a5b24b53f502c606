// SPDX-License-Identifier: MIT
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

// A stale LINES and COLUMNS in the environment do not hide the window's
// real size.
TEST(Environment, TheWindowsRealSizeWinsOverLinesAndColumns) {
  SessionOptions options;
  options.extra_env = {"LINES=5", "COLUMNS=20"};
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
}

// Plain lines cannot move the cursor: every character typed after an
// editing key is shown as it is typed, and the line, as stored, is written
// again when it ends.
TEST(Environment, PlainLinesEchoWhatIsTypedAfterAnEdit) {
  const std::string left = "\x1b[D";
  const std::string home = "\x1b[H";
  const std::string ins = "\x1b[2~";
  const struct {
    std::vector<std::string> keys;
    std::string shown;  // the echo, then the line as it ended
    std::string stored;
  } cases[] = {
      {{"a", "b", "c", "\x7f", "d", "e", "f"}, "abcdef\r\nWhat is the message : abdef", "ABDEF"},
      {{"a", "b", "c", left, left, "X"}, "abcX\r\nWhat is the message : aXc", "AXC"},
      {{"a", "b", "c", home, "Z"}, "abcZ\r\nWhat is the message : Zbc", "ZBC"},
      {{"a", "b", "c", home, ins, "Y", "Y"}, "abcYY\r\nWhat is the message : YYabc", "YYABC"},
      {{"a", "b", "c", "\x1b", "n", "e", "w"}, "abcnew\r\nWhat is the message : new", "NEW"},
      {{"a", "b"}, "ab\r\n", "AB"},
  };
  for (const auto& c : cases) {
    SessionOptions options;
    options.term = "dumb";
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt));
    t.send("4");
    ASSERT_TRUE(t.wait_for_text("What is the message :"));
    for (const std::string& key : c.keys) {
      t.send(key);
      t.settle(key == "\x1b" ? 100ms : 20ms);  // a lone Esc, not Alt with the next key
    }
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("<4> Message    = " + c.stored)) << c.stored << "\n" << t.screen_text();
    EXPECT_NE(t.output().find("What is the message : " + c.shown), std::string::npos) << c.stored << "\n" << t.output();
    t.send("6");
    EXPECT_EQ(t.wait_exit(), 0);
  }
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

std::string xterm_entry() {
  std::string entry;
  for (const char* source : {"/usr/share/terminfo/x/xterm-256color", "/lib/terminfo/x/xterm-256color"})
    if (entry.empty()) entry = read_file(source);
  return entry;
}

// A damaged terminal description whose string offsets run outside the
// file is refused before the terminal library reads it: plain lines, and
// one line on standard error that says why.
TEST(Environment, ADamagedTerminfoEntryIsRefusedCleanly) {
  std::string entry = xterm_entry();
  ASSERT_GT(entry.size(), 64u) << "no terminfo entry for xterm-256color";
  const TempDir dir;
  mkdir((dir / "x").c_str(), 0755);
  // The first string offset: behind the header, the names, the booleans
  // (to an even place) and the numbers.
  const auto u16 = [&entry](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(entry[at]) | static_cast<unsigned char>(entry[at + 1])
                                                                                << 8);
  };
  const std::size_t number_size = u16(0) == 01036 ? 4 : 2;
  std::size_t at = 12 + u16(2) + u16(4);
  at += at % 2;
  at += u16(6) * number_size;
  entry[at] = '\xff';
  entry[at + 1] = '\x7f';
  std::ofstream(dir / "x/xterm-256color", std::ios::binary) << entry;
  SessionOptions options;
  options.extra_env = {"TERMINFO=" + dir.path()};
  TerminalSession t(options);
  ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << t.screen_text();
  EXPECT_NE(t.output().find("vellomar: the terminal description for \"xterm-256color\" is damaged; writing plain "
                            "lines instead\r\n"),
            std::string::npos)
      << t.output();
  t.send("6");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.output().find("\x1b["), std::string::npos) << "plain lines: no escape sequences";
}

// Bits flipped at random in a copy of a real entry: whatever the terminal
// library makes of it, the program ends on its own or by a signal it names,
// and the terminal has its modes back.
TEST(Environment, AnEntryWithFlippedBitsLeavesTheTerminalAsItWas) {
  const std::string entry = xterm_entry();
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
    if (WIFSIGNALED(t.raw_status())) {
      EXPECT_NE(t.output().find("the terminal description for \"xterm-256color\" could not be read (SIG"),
                std::string::npos)
          << "variant " << variant;
    }
  }
}

// What each terminal type is sent for the cursor and for pasted text: from
// its terminfo entry, from the table of terminal families where the entry
// lacks what the terminal takes, and nothing where neither knows. Keypad
// mode is on while the program runs and off at its end.
TEST(Environment, EachTerminalFamilyGetsTheCursorAndPasteItTakes) {
  const struct {
    std::string term;
    TerminalAnswers answers;
    std::vector<std::string> env;
    bool styles;              // DECSCUSR: an underline in overwrite mode, a block in insert mode
    bool colour;              // OSC 12 with the text's grey, where the terminal told its own
    bool paste;               // bracketed paste on, and off at the end
    std::string style_reset;  // the cursor's own shape at the end: as told, or the entry's Se, or the family's
  } cases[] = {
      {"xterm-256color", family::xterm(), {}, true, true, true, "\x1b[2 q"},          // all in its entry
      {"xterm-256color", family::vte(), {}, true, true, true, "\x1b[0 q"},            // VTE says TERM=xterm-256color
      {"tmux-256color", family::tmux(), {}, true, false, true, "\x1b[2 q"},           // all in its entry; tells nothing
      {"rxvt-unicode-256color", family::urxvt(), {}, true, false, true, "\x1b[2 q"},  // the table
      {"xterm-kitty", family::kitty(), {}, true, true, true, "\x1b[0 q"},             // the table; told as 1
      {"st-256color", family::st(), {}, true, false, true, "\x1b[2 q"},               // no colour in its entry
      {"screen-256color", family::tmux(), {}, false, false, true, ""},                // cvvis for insert mode only
      {"linux", family::silent(), {}, false, false, false, ""},                       // reads ESC ] as its palette
      {"vt220", family::silent(), {}, false, false, false, ""},                       // a type the table does not know
      {"vt220", family::silent(), {"VELLOMAR_TERM_FEATURES=cstyle,bpaste"}, true, false, true, ""},
      {"xterm-256color", family::xterm(), {"VELLOMAR_TERM_FEATURES=-bpaste,-ccolour"}, true, false, false, "\x1b[2 q"},
  };
  for (const auto& c : cases) {
    auto caps = testing_support::terminfo(c.term);
    ASSERT_FALSE(caps.empty()) << c.term << " has no terminfo entry here";
    const std::string what = c.term + (c.env.empty() ? "" : " with " + c.env[0]) + ", " + c.style_reset;
    SessionOptions options;
    options.term = c.term;
    options.extra_env = c.env;
    options.answers = c.answers;
    TerminalSession t(options);
    ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << what;
    ASSERT_TRUE(t.wait_until_waiting_for_key()) << what;
    t.settle(50ms);
    if (caps.count("smkx") != 0) {
      EXPECT_NE(t.output().find(caps["smkx"]), std::string::npos) << what << ": keypad mode";
    }
    EXPECT_EQ(t.output().find("\x1b]12;rgb:aa/aa/aa\x07") != std::string::npos, c.colour) << what;
    EXPECT_EQ(t.output().find("\x1b[?2004h") != std::string::npos, c.paste) << what;
    t.send("4");
    ASSERT_TRUE(t.wait_for_text("What is the message :")) << what;
    ASSERT_TRUE(t.wait_until_waiting_for_key()) << what;
    t.settle(50ms);
    EXPECT_EQ(t.output().find("\x1b[4 q") != std::string::npos, c.styles) << what << ": the overwrite cursor";
    t.send(caps["kich1"] + "x");  // Ins: insert mode
    ASSERT_TRUE(t.wait_for_text("What is the message : x")) << what;
    ASSERT_TRUE(t.wait_until_waiting_for_key()) << what;
    t.settle(50ms);
    if (c.styles) {
      EXPECT_NE(t.output().find("\x1b[2 q"), std::string::npos) << what << ": the insert cursor";
    } else if (caps.count("cvvis") != 0) {
      EXPECT_NE(t.output().find(caps["cvvis"]), std::string::npos) << what << ": the very visible cursor";
    }
    t.send("\r6");
    ASSERT_EQ(t.wait_exit(), 0) << what;
    const std::string& out = t.output();
    if (caps.count("rmkx") != 0) {
      EXPECT_NE(out.rfind(caps["rmkx"]), std::string::npos) << what << ": keypad mode off";
    }
    // The last shape sent is the terminal's own, never a guess.
    if (!c.style_reset.empty()) {
      EXPECT_EQ(out.substr(out.rfind(" q") - (c.style_reset.size() - 2), c.style_reset.size()), c.style_reset)
          << what << ": the terminal's own cursor style";
    }
    if (c.style_reset != "\x1b[0 q") {
      EXPECT_EQ(out.find("\x1b[0 q"), std::string::npos) << what << ": no guessed reset";
    }
    EXPECT_EQ(out.find("\x1b]112"), std::string::npos) << what << ": no reset to a configured colour";
    EXPECT_EQ(out.find("\x1b[?2004l") != std::string::npos, c.paste) << what << ": bracketed paste off";
    if (!c.colour) {
      EXPECT_EQ(out.find("\x1b]12;r"), std::string::npos) << what << ": the cursor's colour untouched";
    }
    if ((c.term == "linux" || c.term == "vt220") && c.env.empty()) {
      EXPECT_EQ(out.find("\x1b]"), std::string::npos) << what << ": no operating system command at all";
      EXPECT_EQ(out.find("\x1bP"), std::string::npos) << what << ": no device control string at all";
    }
    if (!c.styles) {
      EXPECT_EQ(out.find(" q"), std::string::npos) << what << ": no cursor style at all";
    }
  }
}

}  // namespace
}  // namespace e2e
