// SPDX-License-Identifier: MIT
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

using Action = CommandLine::Action;
using Kind = printer::Destination::Kind;

// Runs tables of command words through parse_command_line and compares what comes back: the
// action, the start values, the destination, or the text of the problem. parse stands in for main:
// it puts a program name in front of the words and builds the argv that the parser reads. The
// lookup for media names is an argument, so a test can answer in place of the print service's
// library and see when it is asked. Left out, the lookup is empty, and a name the program does not
// know itself ends as an unknown medium.
CommandLine parse(std::vector<std::string> words, const MediumLookup& lookup = {}) {
  words.insert(words.begin(), "vellomar");
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must not grow or shrink from here on: a
  // reallocation would leave argv dangling. The insert above has to come first for the same
  // reason.
  for (auto& word : words) argv.push_back(word.data());
  // argv ends with a null pointer that argc does not count, as main's own does: for {"-w", "132"}
  // argc is 3 and argv[3] is null.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(words.size()), argv.data(), lookup);
}

TEST(CommandLine, OptionsAreTheStartValuesAndTheDestination) {
  constexpr printer::Format A = printer::Format::Auto;
  // A row spells out the whole result, so an option that disturbs a value it does not own fails
  // too. The print character is the first one given, in upper case: "xyz" gives "X" and " x" gives
  // a blank, since nothing is trimmed. The word char in lower case and an empty value both give
  // "CHAR". The printer names "-" and "" both give a queue with an empty name, and --text gives
  // the same result before and after -P.
  const struct {
    std::vector<std::string> words;
    std::int16_t width, centered;
    std::string print_char;
    Kind kind;
    std::string name;
    printer::Format format;
    std::string media;
  } cases[] = {
      {{}, 80, 1, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"-w", "132"}, 132, 1, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"--width=132", "-n"}, 132, 0, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"--width", "80", "--no-center"}, 80, 0, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"-c", "#"}, 80, 1, "#", Kind::Path, "LPT1.DOS", A, ""},
      {{"--char=xyz"}, 80, 1, "X", Kind::Path, "LPT1.DOS", A, ""},
      {{"--char=char"}, 80, 1, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"--char="}, 80, 1, "CHAR", Kind::Path, "LPT1.DOS", A, ""},
      {{"-c", " x"}, 80, 1, " ", Kind::Path, "LPT1.DOS", A, ""},
      {{"-o", "banner.txt"}, 80, 1, "CHAR", Kind::Path, "banner.txt", A, ""},
      {{"-P", "office"}, 80, 1, "CHAR", Kind::Queue, "office", A, ""},
      {{"--printer=office", "--text"}, 80, 1, "CHAR", Kind::Queue, "office", printer::Format::Text, ""},
      {{"--text", "-P", "office"}, 80, 1, "CHAR", Kind::Queue, "office", printer::Format::Text, ""},
      {{"-P", "office", "--format=raw"}, 80, 1, "CHAR", Kind::Queue, "office", printer::Format::Raw, ""},
      {{"--format=pdf", "--media=Letter", "-o", "b.pdf"},
       80,
       1,
       "CHAR",
       Kind::Path,
       "b.pdf",
       printer::Format::Pdf,
       "Letter"},
      {{"-P", "ipp://printer.local/ipp/print", "--media=iso_a4_210x297mm"},
       80,
       1,
       "CHAR",
       Kind::Queue,
       "ipp://printer.local/ipp/print",
       printer::Format::Auto,
       "iso_a4_210x297mm"},
      {{"-P", "-"}, 80, 1, "CHAR", Kind::Queue, "", A, ""},
      {{"--printer="}, 80, 1, "CHAR", Kind::Queue, "", A, ""},
  };
  for (const auto& c : cases) {
    const CommandLine command = parse(c.words);
    // The first row has no words, so words[0] would read past the end of an empty vector.
    const std::string what = c.words.empty() ? "(none)" : c.words[0];
    // No row has an operand, and that makes the action Menu. The assertion leaves the test at the
    // first row that is refused, with the parser's problem as the reason.
    ASSERT_EQ(command.action, Action::Menu) << what << ": " << command.problem;
    EXPECT_EQ(command.start_values.width, c.width) << what;
    EXPECT_EQ(command.start_values.centered, c.centered) << what;
    EXPECT_EQ(command.start_values.print_char, c.print_char) << what;
    // A stored message ends with one added blank, so having no message at all is a single blank
    // and not an empty string.
    EXPECT_EQ(command.start_values.message, " ") << what;
    EXPECT_EQ(command.destination.kind, c.kind) << what;
    EXPECT_EQ(command.destination.name, c.name) << what;
    EXPECT_EQ(command.destination.format, c.format) << what;
    EXPECT_EQ(command.destination.media, c.media) << what;
  }
}

TEST(CommandLine, OperandsAreTheMessageAsTheMessagePromptStoresIt) {
  // Operands are joined by one blank, put in upper case and given a final blank; blanks typed at
  // either end stay. The tab fills up to column 8, so "tab" is followed by 5 blanks. Codes 27 and
  // 3 are dropped. Their literals are split because b and c are hex digits and would be read as
  // part of the escape before them. After "--" the word "-w" is text, not an option. 255
  // characters are the most that fit, 256 with the final blank.
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"hello"}, "HELLO "},
      {{"hello", "world"}, "HELLO WORLD "},
      {{"  hi  "}, "  HI   "},
      {{""}, " "},
      {{"-n", "--", "-w"}, "-W "},
      {{"tab\there"}, "TAB     HERE "},
      {{"a\x1b"
        "b\x03"
        "c"},
       "ABC "},
      {{std::string(255, 'q')}, std::string(255, 'Q') + " "},
      {{"a", "-w", "132"}, "A "},  // options may follow the operands
  };
  for (const auto& c : cases) {
    const CommandLine command = parse(c.words);
    ASSERT_EQ(command.action, Action::PrintOnce) << c.words[0] << ": " << command.problem;
    EXPECT_EQ(command.start_values.message, c.message) << c.words[0];
  }
  // The table looks at the message only. This shows that the option behind the operand also took
  // effect, as the width would otherwise be 80.
  EXPECT_EQ(parse({"a", "-w", "132"}).start_values.width, 132);
}

TEST(CommandLine, SignIsAStartValueToo) {
  EXPECT_FALSE(parse({}).start_values.sign);
  EXPECT_TRUE(parse({"--sign"}).start_values.sign);
  const CommandLine once = parse({"--sign", "-w", "132", "HI"});
  EXPECT_EQ(once.action, Action::PrintOnce);
  EXPECT_TRUE(once.start_values.sign);
  EXPECT_EQ(once.start_values.width, 132);
  // A sign sent to a queue is accepted as pdf; the same request as text is a usage error in the
  // table below.
  EXPECT_TRUE(parse({"--sign", "-P", "q", "--format=pdf", "HI"}).start_values.sign);
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  // The texts are compared whole, so a change of wording has to be made here too. In a bundle of
  // short options the first unknown letter is named: x for both "-xn" and "-nx". A shortened long
  // option is reported by its full name, "--tex" as "--text". Limits are tried from just outside:
  // copies at 0 and 1000, pages at 5081 mm, raster pages at 2775 mm. The escape character in a
  // medium's name comes back as "^[", so the terminal does not obey it. Operands of 200 and 55
  // characters make 256, because the blank that joins them counts.
  const struct {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"-w", "100"}, "the width must be 80 or 132, not '100'"},
      {{"--width=wide"}, "the width must be 80 or 132, not 'wide'"},
      {{"-w"}, "option '-w' needs a value"},
      {{"--width"}, "option '--width' needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--no-center", "-xn"}, "unknown option '-x'"},
      {{"-nx", "HI"}, "unknown option '-x'"},
      {{"--colour=red"}, "unknown option '--colour'"},
      {{"--sign=1"}, "option '--sign' takes no value"},
      {{"--tex=yes", "-P", "q"}, "option '--text' takes no value"},
      {{"--sign", "-xn"}, "unknown option '-x'"},
      {{"-o", "a", "-P", "b"}, "only one destination: -o or -P, once"},
      {{"-o", "a", "-o", "b"}, "only one destination: -o or -P, once"},
      {{"--text"}, "--text (--format=text) goes with -P"},
      {{"--format=text", "-o", "x"}, "--text (--format=text) goes with -P"},
      {{"--format=postscript"}, "the format must be auto, raw, text, pdf, raster, png or svg, not 'postscript'"},
      {{"--format=png", "-P", "office", "HI"}, "--format=png goes with -o, not -P"},
      {{"-P", "office", "--format=svg"}, "--format=svg goes with -o, not -P"},
      {{"--format=pdf", "--format=raw"}, "only one format: --format or --text, once"},
      {{"--media=B17"},
       "unknown medium 'B17': A4, A3, A5, Letter, Legal, Tabloid, a PWG name such as iso_a4_210x297mm, or a name "
       "libcups knows such as B5"},
      {{"--media=custom_20000x20000mm", "--format=pdf", "-o", "out.pdf", "HI"},
       "the medium 'custom_20000x20000mm' is 20000 x 20000 mm; a page is 1.1 to 5080 mm a side"},
      {{"--media=custom_5081x100mm"},
       "the medium 'custom_5081x100mm' is 5081 x 100 mm; a page is 1.1 to 5080 mm a side"},
      {{"--media=custom_1x100mm", "-P", "q"},
       "the medium 'custom_1x100mm' is 1.0 x 100 mm; a page is 1.1 to 5080 mm a side"},
      {{"--format=raster", "--media=custom_9000x9000mm", "-o", "x"},
       "the medium 'custom_9000x9000mm' is 9000 x 9000 mm; raster pages are at most 2774 mm a side"},
      {{"--media=custom_100x2775mm", "--format=raster", "-o", "x"},
       "the medium 'custom_100x2775mm' is 100 x 2775 mm; raster pages are at most 2774 mm a side"},
      {{"--media=\x1b[2J"},
       "unknown medium '^[[2J': A4, A3, A5, Letter, Legal, Tabloid, a PWG name such as iso_a4_210x297mm, or a name "
       "libcups knows such as B5"},
      {{"-P", "q", "--copies=0"}, "the copies must be a number from 1 to 999, not '0'"},
      {{"-P", "q", "--copies=1000"}, "the copies must be a number from 1 to 999, not '1000'"},
      {{"-P", "q", "--copies=-2"}, "the copies must be a number from 1 to 999, not '-2'"},
      {{"-P", "q", "--copies=3x"}, "the copies must be a number from 1 to 999, not '3x'"},
      {{"-P", "q", "--copies="}, "the copies must be a number from 1 to 999, not ''"},
      {{"--copies=2", "-o", "x"}, "--copies goes with -P"},
      {{"--copies=2"}, "--copies goes with -P"},
      {{"--wait", "HI"}, "--wait goes with -P"},
      {{"--sign", "-t", "-P", "q", "HI"}, "--sign goes on continuous paper or on pages, not --text"},
      {{"--format=raster", "--text", "-P", "q"}, "only one format: --format or --text, once"},
      {{"-o", "-"}, "-o - needs a MESSAGE: without one, standard output shows the menu"},
      {{std::string(256, 'q')}, "the message is 256 characters long; at most 255 fit"},
      {{std::string(200, 'q'), std::string(55, 'q')}, "the message is 256 characters long; at most 255 fit"},
  };
  for (const auto& c : cases) {
    const CommandLine command = parse(c.words);
    // Both checks let the loop go on, so one run lists all the rows whose action or text has
    // changed.
    EXPECT_EQ(command.action, Action::UsageError) << c.words[0];
    EXPECT_EQ(command.problem, c.problem) << c.words[0];
  }
}

// Copies go to a queue or printer as the job's own; -n is still no
// centring.
TEST(CommandLine, CopiesAreForQueuesAndPrinters) {
  // Without --copies the count is 0, which keeps "not asked for" apart from an explicit 1. 999 is
  // the highest number accepted.
  const struct {
    std::vector<std::string> words;
    int copies;
  } cases[] = {
      {{"-P", "office", "HI"}, 0},
      {{"-P", "office", "--copies=3", "HI"}, 3},
      {{"--copies", "999", "-P", "ipp://printer.local/ipp/print", "HI"}, 999},
      {{"--copies=1", "-P", "-"}, 1},
  };
  for (const auto& c : cases) {
    const CommandLine command = parse(c.words);
    // The last row has no message and opens the menu while the others print once, so the rows
    // share only that they are not refused.
    ASSERT_NE(command.action, Action::UsageError) << command.problem;
    EXPECT_EQ(command.destination.copies, c.copies) << c.words[0];
  }
  EXPECT_EQ(parse({"-n", "-P", "office"}).start_values.centered, 0);
  EXPECT_TRUE(parse({"--wait", "-P", "office", "HI"}).destination.follow);
  EXPECT_FALSE(parse({"-P", "office", "HI"}).destination.follow);
  EXPECT_EQ(parse({"--format=raster", "-o", "b.pwg", "HI"}).destination.format, printer::Format::Raster);
}

// The program's own names are known without asking; any other name is
// asked of the print service's library, and its size is the page's.
TEST(CommandLine, MediaByTheProgramsNamesOrThePrintServices) {
  // The lookup below holds this by reference and adds each name it is asked for, which makes a
  // needless question visible.
  std::vector<std::string> asked;
  const MediumLookup lookup = [&asked](const std::string& name) -> std::optional<printer::NamedMedium> {
    asked.push_back(name);
    // Sizes are in points, 72 to the inch: 182 mm / 25.4 * 72 = 515.91.
    if (name == "B5") return printer::NamedMedium{"jis_b5_182x257mm", {515.91, 728.5}};
    // 17007.9 points are 6000 mm, more than the 5080 mm a page side may have.
    if (name == "huge") return printer::NamedMedium{"custom_huge_6000x6000mm", {17007.9, 17007.9}};
    return std::nullopt;
  };
  // Millimetres in a name become points: 2000 mm gives 5669.29. The raster row has a side of
  // exactly 2774 mm, the longest that format takes.
  const struct {
    std::vector<std::string> words;
    double width, height;
  } known[] = {
      {{"--media=A4"}, 595.28, 841.89},
      {{"--media=na_letter_8.5x11in", "-P", "q"}, 612, 792},
      {{"--media=custom_210x2000mm", "--format=pdf", "-o", "x"}, 595.28, 5669.29},
      {{"--media=custom_2774x100mm", "--format=raster", "-o", "x"}, 7863.3, 283.46},
      {{"--media=B5", "-P", "q"}, 515.91, 728.5},
  };
  for (const auto& c : known) {
    // Emptied for each row, or the names asked for by an earlier row would count against this one.
    asked.clear();
    const CommandLine command = parse(c.words, lookup);
    ASSERT_EQ(command.action, Action::Menu) << c.words[0] << ": " << command.problem;
    // This must stop the test when there is no page, since the next lines dereference the
    // optional.
    ASSERT_TRUE(command.destination.media_page.has_value()) << c.words[0];
    // The expected sizes are rounded to one or two decimals, so 0.1 point is allowed: 210 mm is
    // 595.276, written 595.28.
    EXPECT_NEAR(command.destination.media_page->width, c.width, 0.1) << c.words[0];
    EXPECT_NEAR(command.destination.media_page->height, c.height, 0.1) << c.words[0];
    // True is expected for the rows the program can answer itself, false for B5, which has to
    // reach the lookup.
    EXPECT_EQ(asked.empty(), c.words[0] != "--media=B5") << c.words[0] << ": libcups is asked only when needed";
  }
  // The limit also holds for a size the lookup supplies, and the problem names the medium as the
  // user typed it, not by the longer name that came back.
  EXPECT_EQ(parse({"--media=huge"}, lookup).problem,
            "the medium 'huge' is 6000 x 6000 mm; a page is 1.1 to 5080 mm a side");
  // The lookup answers with nothing here, so having one does not make an unknown name acceptable.
  EXPECT_EQ(parse({"--media=unheard-of"}, lookup).action, Action::UsageError);
  EXPECT_EQ(parse({"-P", "q"}, lookup).destination.media_page, std::nullopt) << "the destination's own";
}

TEST(CommandLine, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_EQ(parse({"--help"}).action, Action::Help);
  // A width of 7 would be a usage error by itself; help comes first and the error is not reported.
  EXPECT_EQ(parse({"-h", "-w", "7"}).action, Action::Help);
  EXPECT_EQ(parse({"-V"}).action, Action::Version);
  // The operand alone would mean printing once, but the version request before it decides.
  EXPECT_EQ(parse({"--version", "hello"}).action, Action::Version);
  EXPECT_NE(help_text().find("-P, --printer=DEST"), std::string::npos);
}

}  // namespace
}  // namespace shell
