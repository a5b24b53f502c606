// SPDX-License-Identifier: MIT
// What each kind of run loads, as the dynamic loader tells it
// (LD_DEBUG=files): the terminal library (ncurses and tinfo, through the
// terminal adapter's module) only for a screen on a terminal; and where the
// program finds that module.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/print_service.hpp"
#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"

namespace e2e {
namespace {

using testing_support::TempDir;

// The loader's report of every process the run started, one file each.
struct LoaderReport {
  LoaderReport() : env({"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / "loaded")}) {}
  std::string text() const {
    std::string all;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (const dirent* entry = readdir(d))
        if (std::string(entry->d_name).rfind("loaded.", 0) == 0) all += read_file(dir / entry->d_name);
      closedir(d);
    }
    return all;
  }
  TempDir dir;
  std::vector<std::string> env;
};

bool loads(const std::string& report, const std::string& library) {
  return report.find("file=" + library) != std::string::npos;
}

TEST(LoadedLibraries, TheTerminalLibraryOnlyForAScreen) {
  TempDir dir;
  // A job for a print queue, with the print-queue helper and libcups, that
  // finds no scheduler: what it loads does not depend on how it ends.
  const ReservedPort nobody;
  const std::string no_scheduler = "CUPS_SERVER=127.0.0.1:" + std::to_string(nobody.number());
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string env;
    int status;
  } without_screen[] = {
      {"a banner to a file", {"-o", "banner.txt", "HELLO"}, "", "", 0},
      {"a banner to standard output", {"-o", "-", "HELLO"}, "", "", 0},
      {"a banner for a print queue", {"-P", "office", "HELLO"}, "", no_scheduler, 1},
      {"the menu on redirected input and output", {}, "4HELLO\n56", "", 0},
  };
  for (const auto& c : without_screen) {
    LoaderReport report;
    if (!c.env.empty()) report.env.push_back(c.env);
    const ProcessResult run = run_program(dir.path(), c.args, c.input, report.env);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    const std::string loaded = report.text();
    ASSERT_TRUE(loads(loaded, "libc.so.6")) << c.what << ": the loader tells what it loads";
    if (!c.env.empty()) {
      EXPECT_TRUE(loads(loaded, "libcups.so.2")) << c.what << ": the print-queue helper ran";
    }
    EXPECT_FALSE(loads(loaded, "libncursesw.so.6")) << c.what;
    EXPECT_FALSE(loads(loaded, "libtinfo.so.6")) << c.what;
  }

  const LoaderReport report;
  SessionOptions options;
  options.directory = dir.path();
  options.extra_env = report.env;
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_for_text("Press key corresponding to function..."));
  EXPECT_EQ(terminal.row(2), testing_support::kTitle);
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
  const std::string loaded = report.text();
  EXPECT_TRUE(loads(loaded, "libncursesw.so.6")) << loaded;
  EXPECT_TRUE(loads(loaded, "libtinfo.so.6"));
}

// What the program itself is linked with: neither the terminal library,
// which only the module links, nor the maths library, which nothing of the
// program needs (libstdc++ loads it for itself).
TEST(LoadedLibraries, TheProgramLinksNoTerminalOrMathsLibrary) {
  const std::string needed = needed_libraries(VELLOMAR_BINARY);
  if (needed.empty()) GTEST_SKIP() << "the program is linked statically";
  EXPECT_NE(needed.find("[libc.so.6]"), std::string::npos) << needed;
  for (const char* library : {"[libm.so.6]", "[libncursesw.so.6]", "[libtinfo.so.6]"})
    EXPECT_EQ(needed.find(library), std::string::npos) << library << " among\n" << needed;
}

#ifdef VELLOMAR_TERMINAL_MODULE
// The program finds the module beside itself (the build tree) or where the
// helpers are installed (PREFIX/libexec/vellomar); without it, a terminal
// gets plain lines and the reason, and the program goes on.
TEST(LoadedLibraries, TheTerminalModuleBesideTheProgramOrWhereItIsInstalled) {
  TempDir dir;
  const auto copy = [](const std::string& from, const std::string& to) {
    const std::string command = "cp '" + from + "' '" + to + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  for (const char* sub : {"/beside", "/alone", "/usr", "/usr/bin", "/usr/libexec", "/usr/libexec/vellomar"})
    ASSERT_EQ(mkdir((dir.path() + sub).c_str(), 0755), 0) << sub;
  copy(program_under_test(), dir / "beside/vellomar");
  copy(VELLOMAR_TERMINAL_MODULE, dir / "beside/vellomar-curses.so");
  copy(program_under_test(), dir / "usr/bin/vellomar");
  copy(VELLOMAR_TERMINAL_MODULE, dir / "usr/libexec/vellomar/vellomar-curses.so");
  copy(program_under_test(), dir / "alone/vellomar");

  for (const char* program : {"beside/vellomar", "usr/bin/vellomar"}) {
    SessionOptions options;
    options.program = dir / program;
    TerminalSession terminal(options);
    ASSERT_TRUE(terminal.wait_for_text("Press key corresponding to function...")) << program;
    EXPECT_EQ(terminal.row(2), testing_support::kTitle) << program << ": the menu's screen\n" << terminal.screen_text();
    EXPECT_EQ(terminal.output().find("plain lines"), std::string::npos) << program;
    terminal.send("6");
    EXPECT_EQ(terminal.wait_exit(), 0) << program;
  }

  SessionOptions options;
  options.program = dir / "alone/vellomar";
  TerminalSession terminal(options);
  ASSERT_TRUE(terminal.wait_for_text("Press key corresponding to function...")) << terminal.screen_text();
  const std::string missing = dir / "alone/../libexec/vellomar/vellomar-curses.so";
  // The loader's own words between the two.
  const std::string& told = terminal.output();
  const std::size_t at = told.find("vellomar: cannot load the terminal library (" + missing + ": ");
  ASSERT_NE(at, std::string::npos) << told;
  EXPECT_NE(told.find("); writing plain lines instead\r\n", at), std::string::npos) << told;
  terminal.send("6");
  EXPECT_EQ(terminal.wait_exit(), 0);
}
#endif

}  // namespace
}  // namespace e2e
