// SPDX-License-Identifier: MIT
// Figures of the program on a real pseudo-terminal: start-up time, bytes
// sent for the first menu and a toggle, CPU while idle, peak memory.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/terminal_session.hpp"

namespace {

long clock_ticks_used(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  // Another build of the program, to set beside this one; this build's by
  // default.
  const std::string program = argc > 2 ? argv[2] : "";
  using Clock = std::chrono::steady_clock;
  constexpr const char* kPrompt = "Press key corresponding to function...";

  // Start-up: best of several runs, from fork to the complete first menu,
  // printing to LPT1.DOS and to a print queue (which loads nothing of the
  // print service until a job goes to it).
  const auto start_up = [&](const std::vector<std::string>& args, std::size_t& bytes) {
    double best_ms = 1e9;
    for (int run = 0; run < 10; ++run) {
      const auto start = Clock::now();
      e2e::SessionOptions options;
      options.args = args;
      options.program = program;
      e2e::TerminalSession t(options);
      t.wait_for_text(kPrompt);
      best_ms = std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      t.settle(std::chrono::milliseconds(100));
      bytes = t.bytes_received();
      t.send("6");
      t.wait_exit();
    }
    return best_ms;
  };
  std::size_t menu_bytes = 0;
  std::size_t queue_menu_bytes = 0;
  const double best_ms = start_up({}, menu_bytes);
  const double queue_ms = start_up({"-P", "office"}, queue_menu_bytes);

  e2e::SessionOptions options;
  options.program = program;
  e2e::TerminalSession t(options);
  t.wait_for_text(kPrompt);
  t.settle(std::chrono::milliseconds(200));
  t.reset_byte_count();
  t.send("1");
  t.wait_for_text("Centered   = No");
  t.settle(std::chrono::milliseconds(200));
  const std::size_t toggle_bytes = t.bytes_received();
  t.reset_byte_count();
  t.send("x");
  t.settle(std::chrono::milliseconds(200));
  const std::size_t ignored_bytes = t.bytes_received();

  const long ticks_before = clock_ticks_used(t.pid());
  sleep(static_cast<unsigned>(idle_seconds));
  const long ticks = clock_ticks_used(t.pid()) - ticks_before;
  const double cpu_percent =
      100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / idle_seconds;
  const long peak = peak_kib(t.pid());
  t.send("6");
  t.wait_exit();

  std::printf("start to complete first menu (best of 10): %.1f ms\n", best_ms);
  std::printf("the same with -P office (best of 10):      %.1f ms\n", queue_ms);
  std::printf("bytes sent for the first menu:             %zu\n", menu_bytes);
  std::printf("bytes sent for one toggle (key 1):         %zu\n", toggle_bytes);
  std::printf("bytes sent for an ignored key:             %zu\n", ignored_bytes);
  std::printf("CPU while the menu waits %d s:              %.2f %% of a core (%ld clock ticks)\n", idle_seconds,
              cpu_percent, ticks);
  std::printf("peak memory (VmHWM):                       %.2f MiB\n", static_cast<double>(peak) / 1024.0);
  return 0;
}
