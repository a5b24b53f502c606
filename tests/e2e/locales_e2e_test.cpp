// SPDX-License-Identifier: MIT
// Every multibyte locale: the same character gives the same banner in
// GB18030 and Big5 as in UTF-8, on the command line, in redirected input
// and typed at the message prompt; and a banner written to a terminal is
// in the terminal's characters, while a file keeps the printer's bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/process.hpp"
#include "e2e/terminal_session.hpp"
#include "support/first_menu.hpp"
#include "support/made_locales.hpp"

namespace e2e {
namespace {

using testing_support::kMenuPrompt;

struct Spelling {
  const char* locale;
  std::string bytes;  // the character in the locale's set
  std::string utf8;   // the same character in UTF-8
};

// Characters whose bytes in the set hold ASCII bytes: GB18030's four-byte
// forms end in digits, Big5's second bytes are letters.
const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> all = {
      {"zh_CN.GB18030", "\x81\x30\x87\x32", "\xc3\x84"},  // A umlaut
      {"zh_CN.GB18030", "\x81\x30\x8a\x34", "\xc3\xa7"},  // c cedilla
      {"zh_TW.BIG5", "\xa3\x55", "\xce\xa3"},             // Sigma
      {"zh_TW.BIG5", "\xa2\x69", "\xe2\x96\x88"},         // full block
  };
  return all;
}

class InEveryLocale : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(made.missing(), "") << "localedef could not make them"; }
  std::vector<std::string> env_of(const char* locale) const {
    return {std::string("LC_ALL=") + locale, "LOCPATH=" + made.path()};
  }
  const testing_support::MadeLocales made{"zh_CN.GB18030", "zh_TW.BIG5"};
};

TEST_F(InEveryLocale, TheCommandLineGivesTheBannerOfUtf8) {
  const testing_support::TempDir dir;
  for (const Spelling& s : spellings()) {
    for (const std::string& message : {s.bytes, "X" + s.bytes + "Y"}) {
      const std::string utf8 = message == s.bytes ? s.utf8 : "X" + s.utf8 + "Y";
      const ProcessResult want = run_program(dir.path(), {"-o", "-", "-c", s.utf8, utf8}, "", {"LC_ALL=C.UTF-8"});
      ASSERT_EQ(want.status, 0) << want.err;
      const ProcessResult got = run_program(dir.path(), {"-o", "-", "-c", s.bytes, message}, "", env_of(s.locale));
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, want.out) << s.locale << " " << s.utf8;
    }
  }
}

TEST_F(InEveryLocale, RedirectedKeysGiveTheBannerOfUtf8) {
  for (const Spelling& s : spellings()) {
    const testing_support::TempDir utf8_dir;
    const testing_support::TempDir locale_dir;
    ASSERT_EQ(run_program(utf8_dir.path(), {}, "4" + s.utf8 + "2\n5", {"LC_ALL=C.UTF-8"}).status, 0);
    ASSERT_EQ(run_program(locale_dir.path(), {}, "4" + s.bytes + "2\n5", env_of(s.locale)).status, 0);
    const std::string want = read_file(utf8_dir / "LPT1.DOS");
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(read_file(locale_dir / "LPT1.DOS"), want) << s.locale << " " << s.utf8 << ": no key 2 from its bytes";
  }
}

// Typed cut inside the character, as a slow line may cut it: the program
// reads the first byte on its own, and the rest comes 20 ms later, within
// the time it waits for them (50 ms, as for the rest of an escape
// sequence). A try in which this machine took over 40 ms in all to send
// the rest is no test of that, and is made again.
TEST_F(InEveryLocale, TypedAtThePromptGivesTheBannerOfUtf8) {
  for (const Spelling& s : spellings()) {
    std::string banners[2];
    for (int in_locale = 0; in_locale < 2; ++in_locale) {
      bool cut_in_time = false;
      for (int attempt = 0; attempt < 10 && !cut_in_time; ++attempt) {
        SessionOptions options;
        if (in_locale == 1) options.extra_env = env_of(s.locale);
        TerminalSession t(options);
        ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << s.locale;
        t.send("4");
        ASSERT_TRUE(t.wait_for_text("What is the message :")) << s.locale;
        const std::string typed = in_locale == 1 ? s.bytes : s.utf8;
        const auto cut = std::chrono::steady_clock::now();
        ASSERT_TRUE(t.send_and_wait_until_read(typed.substr(0, 1))) << s.locale;
        t.settle(20ms);
        t.send(typed.substr(1) + "Z\r5");
        cut_in_time = std::chrono::steady_clock::now() - cut < 40ms;
        ASSERT_TRUE(wait_until_file([&] { return read_file(t.directory() + "/LPT1.DOS").size() > 100; })) << s.locale;
        t.send("6");
        ASSERT_EQ(t.wait_exit(), 0);
        banners[in_locale] = read_file(t.directory() + "/LPT1.DOS");
      }
      ASSERT_TRUE(cut_in_time) << s.locale << ": in ten tries, the rest of the character never followed in time";
    }
    EXPECT_EQ(banners[1], banners[0]) << s.locale << " " << s.utf8;
  }
}

// The last screen, left in the shell at the end, and the plain lines of a
// terminal that cannot show the screen are in the terminal's characters,
// as the live screen is: the full block typed into the message.
TEST_F(InEveryLocale, TheLastScreenAndPlainLinesAreInTheTerminalsCharacters) {
  const struct {
    const char* locale;
    std::string block;
  } cases[] = {
      {"zh_CN.GB18030", "\xa8\x80"},
      {"zh_TW.BIG5", "\xa2\x69"},
  };
  for (const auto& c : cases) {
    for (const std::string term : {"xterm-256color", "dumb"}) {
      SessionOptions options;
      options.extra_env = env_of(c.locale);
      options.term = term;
      TerminalSession t(options);
      ASSERT_TRUE(t.wait_for_text(kMenuPrompt)) << c.locale << " " << term;
      t.send("4");
      ASSERT_TRUE(t.wait_for_text("What is the message :")) << c.locale << " " << term;
      t.send(c.block + "\r6");
      ASSERT_EQ(t.wait_exit(), 0) << c.locale << " " << term;
      // What stays in the shell: after the alternate screen is left.
      const std::size_t left = t.output().rfind("\x1b[?1049l");
      const std::string kept = t.output().substr(left == std::string::npos ? 0 : left);
      EXPECT_NE(kept.find("<4> Message    = " + c.block), std::string::npos) << c.locale << " " << term << "\n" << kept;
      EXPECT_EQ(kept.find("\xe2\x96\x88"), std::string::npos) << c.locale << " " << term << ": no UTF-8 there";
    }
  }
}

// "-o -" on a terminal: the drawing character as the terminal's locale
// writes it (the full block of CP437's 0xDB); in a file, the printer's
// byte.
TEST_F(InEveryLocale, ABannerOnATerminalIsInItsCharacters) {
  const struct {
    std::vector<std::string> env;
    std::string block;
  } cases[] = {
      {{}, "\xe2\x96\x88"},            // C.UTF-8
      {{"LC_ALL=C"}, "\xe2\x96\x88"},  // plain C: UTF-8, as the menu
      {{"LC_ALL=zh_CN.GB18030", "LOCPATH=" + made.path()}, "\xa8\x80"},
      {{"LC_ALL=zh_TW.BIG5", "LOCPATH=" + made.path()}, "\xa2\x69"},
  };
  for (const auto& c : cases) {
    SessionOptions options;
    options.extra_env = c.env;
    options.args = {"-o", "-", "-c", "\xe2\x96\x88", "HI"};
    if (c.env.size() == 2) options.args[3] = c.block;  // the block in the locale's own bytes
    if (c.env.size() == 1) options.args[3] = "\xdb";   // bytes are bytes in the C locale
    TerminalSession t(options);
    ASSERT_EQ(t.wait_exit(), 0);
    const std::string& out = t.output();
    EXPECT_NE(out.find(c.block + c.block + c.block + c.block + c.block), std::string::npos)
        << (c.env.empty() ? "C.UTF-8" : c.env[0]);
    EXPECT_EQ(out.find('\xdb'), std::string::npos) << "no printer byte on the terminal";
  }
  const testing_support::TempDir dir;
  const ProcessResult file = run_program(dir.path(), {"-o", "-", "-c", "\xe2\x96\x88", "HI"}, "", {"LC_ALL=C.UTF-8"});
  EXPECT_NE(file.out.find("\xdb\xdb\xdb\xdb\xdb"), std::string::npos) << "a pipe keeps the printer's bytes";
}

}  // namespace
}  // namespace e2e
