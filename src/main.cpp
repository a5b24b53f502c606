// SPDX-License-Identifier: MIT
// vellomar: prints a typed message as a banner of big block letters.
// This is the one place where the subsystems are wired together.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "banner/band_render.hpp"
#include "base/posix_io.hpp"
#include "console/console.hpp"
#include "console/posix_terminal.hpp"
#include "printer/helper_process.hpp"
#include "printer/print_stream.hpp"
#include "shell/command_line.hpp"
#include "shell/job_channels.hpp"
#include "shell/menu.hpp"
#include "trap/trap.hpp"

namespace {

// The largest message on standard input that is read whole: far more than
// the longest message, so that a message too long is told as too long.
constexpr std::size_t kLongestInput = std::size_t{1} << 20;

// A MESSAGE of "-": the message is read from standard input. One too long
// is a wrong command line, as a MESSAGE too long is.
shell::CommandLine with_message_from_input(shell::CommandLine command) {
  if (!command.message_on_input) return command;
  const std::string input = base::read_all(STDIN_FILENO, kLongestInput);
  if (std::string problem = shell::take_input_message(input, command); !problem.empty()) {
    base::write_all(STDERR_FILENO, "vellomar: " + problem + "\n" + shell::usage_hint());
    std::_Exit(2);
  }
  return command;
}

// A banner from the command line: no screen, no transcript; the first
// failure ends the run with status 1. A reader that goes away and a file
// over its size limit are errors of the job, not the program's end; every
// other signal keeps its default action, for there is no terminal to give
// back.
int print_once(shell::CommandLine command) {
  // (Setting a disposition fails only for a signal number that is wrong.)
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  printer::PrintStream stream(command.destination);
  // A print queue's helper starts first: its start goes on while the
  // message is read and the banner made.
  stream.prepare();
  command = with_message_from_input(std::move(command));
  banner::BannerPrinter printer(stream);
  // The job's request id, as lp gives it, for someone at a terminal and for
  // a job followed to paper.
  shell::ScriptChannel channel(command.destination.short_name(),
                               isatty(STDERR_FILENO) == 1 || command.destination.follow);
  stream.set_user_channel(&channel);
  const trap::ExitOnError trap(command.destination.short_name(), stream);
  printer.print(command.start_values);
  if (channel.interrupted()) {
    // Ctrl-C while the job was followed: it stopped the wait, and ends the
    // program as Ctrl-C does.
    base::end_by_signal(SIGINT);
  }
  return 0;
}

[[noreturn]] void run_menu(const shell::CommandLine& command) {
  console::PosixTerminal terminal;
  console::Console console(terminal, terminal.transcript());
  const trap::ErrorTrap trap(console);
  printer::PrintStream stream(command.destination);
  // A print queue's helper is started as soon as the destination is known,
  // and the next one as each job ends; each changes nothing at the
  // destination until the user prints.
  stream.set_prepare_ahead(true);
  stream.prepare();
  // The end of the program closes a job that is still open, and a device
  // that keeps refusing bytes gives way to a request to end.
  console.close_at_end(stream);
  stream.set_while_waiting([&console] { console.end_if_asked(); });
  banner::BannerPrinter printer(stream);
  shell::start_up(console, printer, stream, command.start_values);
}

// Standard input, output and error that the caller closed are opened on
// /dev/null before anything else is opened, so that no file of the
// program's own takes their numbers: a closed input is an empty input, a
// closed output loses nothing that matters.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  open_closed_standard_descriptors();
  // A medium by a name of libcups's own is asked of the print-queue helper,
  // so that the program itself never loads libcups.
  const shell::CommandLine command = shell::parse_command_line(
      argc, argv, [](const std::string& name) { return printer::medium_from_print_service(name); });
  switch (command.action) {
    case shell::CommandLine::Action::Help: return base::write_all(STDOUT_FILENO, shell::help_text()) ? 0 : 1;
    case shell::CommandLine::Action::Version: return base::write_all(STDOUT_FILENO, shell::version_text()) ? 0 : 1;
    case shell::CommandLine::Action::UsageError:
      base::write_all(STDERR_FILENO, "vellomar: " + command.problem + "\n" + shell::usage_hint());
      return 2;
    case shell::CommandLine::Action::PrintOnce: return print_once(command);
    case shell::CommandLine::Action::Menu: break;
  }
  run_menu(command);
}
