// SPDX-License-Identifier: MIT
#include "shell/command_line.hpp"

#include <getopt.h>
#include <unistd.h>

#include <string_view>

#include "base/text.hpp"
#include "base/version.hpp"
#include "console/line_entry.hpp"
#include "console/user_text.hpp"
#include "printer/page_layout.hpp"
#include "shell/key_entry.hpp"

namespace shell {

namespace {

constexpr const char* kUsage = "Usage: vellomar [OPTION]... [MESSAGE]...\n";

CommandLine usage_error(std::string problem) {
  CommandLine command;
  command.action = CommandLine::Action::UsageError;
  command.problem = std::move(problem);
  return command;
}

// The operands as one typed line: joined by single blanks, each decoded as
// the user's locale says and typed as a line entry types it.
std::string typed_line(char* const* operands, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += base::kBlank;
    line += console::typed_text(operands[i], line.size());
  }
  return line;
}

// The option a problem is about, as the user wrote it, when it ended the
// word getopt has just passed: a long option, or one that lacks its value.
std::string option_named(const std::string& word, int short_option) {
  if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(short_option);
}

// An unknown option: a short one may stand inside a group ("-xn"), where
// getopt has not passed its word yet, so only its letter names it; an
// unknown long one leaves optopt 0.
std::string unknown_option_named(const std::string& passed_word, int short_option) {
  if (short_option != 0) return std::string("-") + static_cast<char>(short_option);
  return option_named(passed_word, short_option);
}

// What is wrong with an option getopt refused. A long option given a value
// it does not take ("--sign=1", or "--sig=1" for short) leaves its own
// letter in optopt, which would name another option ("-S") or a good short
// one ("-t"): it is told by its long name.
std::string refused_option(const std::string& passed_word, int short_option, const option* options) {
  if (short_option != 0 && passed_word.rfind("--", 0) == 0 && passed_word.find('=') != std::string::npos) {
    const std::string given = passed_word.substr(2, passed_word.find('=') - 2);
    for (const option* known = options; known->name != nullptr; ++known)
      if (known->val == short_option && !given.empty() && std::string_view(known->name).rfind(given, 0) == 0)
        return "option '--" + std::string(known->name) + "' takes no value";
  }
  return "unknown option '" + unknown_option_named(passed_word, short_option) + "'";
}

}  // namespace

std::string help_text() {
  return std::string(kUsage) +
         "Print MESSAGE as a banner of big block letters on a line printer, a print\n"
         "queue or a file. With no MESSAGE, choose the settings and print from a\n"
         "full-screen menu, which starts from the options given.\n"
         "\n"
         "  -w, --width=80|132    paper width in columns (default 80)\n"
         "  -c, --char=C          draw the letters with C; empty or CHAR (the default)\n"
         "                        draws each letter with its own character\n"
         "  -n, --no-center       do not centre the bands on the paper\n"
         "      --sign            print a sign instead of bands: the message as one\n"
         "                        line of letters along the paper, each as tall as\n"
         "                        the paper is wide (on pages: whole letters a page)\n"
         "  -o, --output=FILE     print to FILE instead of LPT1.DOS in the current\n"
         "                        directory; - is standard output (with a MESSAGE)\n"
         "  -P, --printer=DEST    print to DEST as lp -d finds it: a CUPS queue, class\n"
         "                        or instance, or a printer found on the network; or\n"
         "                        to the printer at ipp://HOST[:PORT]/PATH; -P - or\n"
         "                        --printer= is the default destination\n"
         "      --format=FORMAT   auto (the default), raw, text, pdf, raster, png or\n"
         "                        svg. Auto sends the bytes as they are to a file, a\n"
         "                        device, a raw queue or a text-only printer, and a\n"
         "                        PDF to every other queue and to a printer's address\n"
         "                        (raster pages to a printer that takes no PDF); png\n"
         "                        and svg write a picture to look at (with -o)\n"
         "  -t, --text            --format=text: plain text for the print service to\n"
         "                        lay out (with -P)\n"
         "      --media=NAME      the paper of a PDF or raster pages: A4, A3, A5, Letter,\n"
         "                        Legal, Tabloid, a PWG name or a name libcups knows\n"
         "                        (B5); by default the destination's own\n"
         "      --copies=N        with -P: N copies of each banner (1 to 999)\n"
         "      --wait            with -P: follow each job until it is printed; exit\n"
         "                        status 0 once it is, 1 when it was not\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "\n"
         "A MESSAGE of - alone is read from standard input: echo hello | vellomar -o - -\n"
         "\n"
         "With a MESSAGE the exit status is 0 when the banner was printed, 1 when\n"
         "printing failed, and 2 for a wrong command line.\n";
}

std::string version_text() { return "vellomar " + std::string(base::kVersion) + "\n"; }

std::string usage_hint() { return std::string(kUsage) + "Try 'vellomar --help' for more information.\n"; }

namespace {

// What the options said so far, beyond the command itself.
struct OptionsSeen {
  bool destination = false;
  bool format = false;
};

// A whole number from `low` to `high`, written as digits only.
bool whole_number(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return value >= low && value <= high;
}

// Takes one option into the command: a problem for the user, or "".
std::string take_option(int option, const std::string& value, CommandLine& command, OptionsSeen& seen) {
  switch (option) {
    case 'w':
      if (value != "80" && value != "132") return "the width must be 80 or 132, not '" + value + "'";
      command.start_values.width = static_cast<std::int16_t>(std::stoi(value));
      return {};
    case 'c': command.start_values.print_char = print_char_from(console::typed_text(value)); return {};
    case 'n': command.start_values.centered = 0; return {};
    case 'S': command.start_values.sign = true; return {};
    case 'o':
    case 'P':
      if (seen.destination) return "only one destination: -o or -P, once";
      seen.destination = true;
      {
        // The format, medium and copies said so far stay.
        const printer::Format format = command.destination.format;
        const std::string media = command.destination.media;
        const int copies = command.destination.copies;
        const bool follow = command.destination.follow;
        if (option == 'P') {
          command.destination = printer::Destination::queue(value == "-" ? "" : value);
        } else {
          command.destination = value == "-" ? printer::Destination::standard_output() : printer::Destination(value);
        }
        command.destination.format = format;
        command.destination.media = media;
        command.destination.copies = copies;
        command.destination.follow = follow;
      }
      return {};
    case 't':
    case 'f': {
      printer::Format format = printer::Format::Text;
      if (option == 'f' && !printer::format_from(value, format))
        return "the format must be auto, raw, text, pdf, raster, png or svg, not '" + value + "'";
      if (seen.format && format != command.destination.format) return "only one format: --format or --text, once";
      seen.format = true;
      command.destination.format = format;
      return {};
    }
    case 'C': {
      int copies = 0;
      if (!whole_number(value, 1, 999, copies)) return "the copies must be a number from 1 to 999, not '" + value + "'";
      command.destination.copies = copies;
      return {};
    }
    case 'W': command.destination.follow = true; return {};
    case 'm': command.destination.media = value; return {};
    default: return "unknown option";  // not reached: getopt_long knows only the ones above
  }
}

std::string millimetres(double points) {
  return base::fixed_decimals(points * 25.4 / printer::kPointsPerInch, points < printer::kPointsPerInch ? 1 : 0);
}

// Why no page helper of the format can draw a page of the size, "" when
// one can: raster pages are drawn at 300 dpi, every other page document
// is a PDF's, and so is what a destination may make of a size.
std::string undrawable(const printer::PageSize& size, printer::Format format) {
  const std::string is = "is " + millimetres(size.width) + " x " + millimetres(size.height) + " mm; ";
  constexpr int kRasterResolution = 300;
  if (format == printer::Format::Raster) {
    if (printer::raster_can_draw(size, kRasterResolution)) return {};
    return is + "raster pages are at most " + millimetres(printer::largest_raster_side(kRasterResolution)) +
           " mm a side";
  }
  if (printer::pdf_can_draw(size)) return {};
  return is + "a page is " + millimetres(printer::kSmallestPdfSide) + " to " + millimetres(printer::kLargestPdfSide) +
         " mm a side";
}

// The medium named: by the program's own names, else by the print
// service's (the lookup); a problem for a name that neither knows and for
// a size that no page helper can draw, before anything is opened.
std::string check_medium(CommandLine& command, const MediumLookup& lookup) {
  printer::Destination& destination = command.destination;
  if (destination.media.empty()) return {};
  std::optional<printer::PageSize> size = printer::media_size(destination.media);
  if (!size && lookup) {
    if (const auto known = lookup(destination.media)) size = known->size;
  }
  const std::string named = "'" + base::visible_text(destination.media, 64) + "'";
  if (!size)
    return "unknown medium " + named + ": " + printer::short_media_names() +
           ", a PWG name such as iso_a4_210x297mm, or a name libcups knows such as B5";
  if (const std::string why = undrawable(*size, destination.format); !why.empty())
    return "the medium " + named + " " + why;
  destination.media_page = size;
  return {};
}

// The options that only mean something together: a problem, or "".
std::string check_together(const CommandLine& command) {
  // Only the print service lays text out.
  if (command.destination.format == printer::Format::Text &&
      command.destination.kind != printer::Destination::Kind::Queue)
    return "--text (--format=text) goes with -P";
  // The print service's own pages would cut the sign's letters.
  if (command.start_values.sign && command.destination.format == printer::Format::Text)
    return "--sign goes on continuous paper or on pages, not --text";
  // A picture is to look at: a file's, or a program's on a pipe.
  if (printer::is_picture(command.destination.format)) {
    const std::string option = "--format=" + std::string(printer::format_name(command.destination.format));
    if (command.destination.kind == printer::Destination::Kind::Queue) return option + " goes with -o, not -P";
    if (command.destination.kind == printer::Destination::Kind::StandardOutput && isatty(STDOUT_FILENO) == 1)
      return option +
             " writes a picture, not text for the terminal: give -o FILE, or send standard output to a "
             "file or a pipe";
  }
  // Only a print queue or a printer makes copies.
  if (command.destination.copies > 0 && command.destination.kind != printer::Destination::Kind::Queue)
    return "--copies goes with -P";
  if (command.destination.follow && command.destination.kind != printer::Destination::Kind::Queue)
    return "--wait goes with -P";
  return {};
}

// The message as a typed line: a problem when it is too long for one.
std::string take_typed_message(const std::string& line, CommandLine& command) {
  if (line.size() > static_cast<std::size_t>(console::kMaxLineLength))
    return "the message is " + std::to_string(line.size()) + " characters long; at most " +
           std::to_string(console::kMaxLineLength) + " fit";
  command.start_values.message = message_from(line);
  command.action = CommandLine::Action::PrintOnce;
  return {};
}

// The operands, when there are any, as the banner to print once; "-" alone
// stands for the message on standard input, which main reads.
std::string take_message(char* const* operands, int count, CommandLine& command) {
  if (count == 0) {
    if (command.destination.kind == printer::Destination::Kind::StandardOutput)
      return "-o - needs a MESSAGE: without one, standard output shows the menu";
    return {};
  }
  if (count == 1 && std::string_view(operands[0]) == "-") {
    command.action = CommandLine::Action::PrintOnce;
    command.message_on_input = true;
    return {};
  }
  return take_typed_message(typed_line(operands, count), command);
}

}  // namespace

CommandLine parse_command_line(int argc, char* argv[], const MediumLookup& lookup) {
  static const option options[] = {
      {"width", required_argument, nullptr, 'w'},  {"char", required_argument, nullptr, 'c'},
      {"no-center", no_argument, nullptr, 'n'},    {"sign", no_argument, nullptr, 'S'},
      {"output", required_argument, nullptr, 'o'}, {"printer", required_argument, nullptr, 'P'},
      {"text", no_argument, nullptr, 't'},         {"format", required_argument, nullptr, 'f'},
      {"media", required_argument, nullptr, 'm'},  {"copies", required_argument, nullptr, 'C'},
      {"wait", no_argument, nullptr, 'W'},         {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
  CommandLine command;
  OptionsSeen seen;
  opterr = 0;  // the problems are told here, once, in the program's words
  optind = 0;  // from the start, however often this is called
  int option = 0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs once, at start, with one thread
  while ((option = getopt_long(argc, argv, ":w:c:no:P:thV", options, nullptr)) != -1) {
    switch (option) {
      case 'h': command.action = CommandLine::Action::Help; return command;
      case 'V': command.action = CommandLine::Action::Version; return command;
      case ':': return usage_error("option '" + option_named(argv[optind - 1], optopt) + "' needs a value");
      case '?': return usage_error(refused_option(argv[optind - 1], optopt, options));
      default: break;
    }
    if (std::string problem = take_option(option, optarg != nullptr ? optarg : "", command, seen); !problem.empty())
      return usage_error(std::move(problem));
  }
  std::string problem = check_together(command);
  if (problem.empty()) problem = check_medium(command, lookup);
  if (problem.empty()) problem = take_message(argv + optind, argc - optind, command);
  if (!problem.empty()) return usage_error(std::move(problem));
  return command;
}

std::string take_input_message(std::string_view input, CommandLine& command) {
  // The final newline is no line of its own.
  if (!input.empty() && input.back() == '\n') input.remove_suffix(1);
  // The lines joined by single blanks, each without the CR of a CR LF.
  std::string joined;
  for (bool first = true;; first = false) {
    const auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) joined += base::kBlank;
    joined += line;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  command.message_on_input = false;
  return take_typed_message(console::typed_text(joined), command);
}

}  // namespace shell
