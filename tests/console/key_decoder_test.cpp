// SPDX-License-Identifier: MIT
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

KeyEvent ch(int code) { return KeyEvent::character(static_cast<std::uint8_t>(code)); }
KeyEvent ex(int scan) { return KeyEvent::extended(static_cast<std::uint8_t>(scan)); }

std::string show(const std::vector<KeyEvent>& keys) {
  std::string text;
  for (const auto& k : keys) {
    if (k.pasted) text += "p";
    text += k.kind == KeyEvent::Kind::Char ? (k.literal ? "t" : "c") : "x";
    text += std::to_string(k.code) + " ";
  }
  return text;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyEvent> keys;
};

TEST(KeyDecoder, TerminalBytesToPcKeystrokes) {
  const std::vector<Case> cases = {
      // Character and control keys.
      {"letter", "a", {ch('a')}},
      {"capital", "Z", {ch('Z')}},
      {"enter", "\r", {ch(13)}},
      {"ctrl-j", "\n", {ch(10)}},
      {"backspace as DEL", "\x7f", {ch(8)}},
      {"backspace as BS", "\x08", {ch(8)}},
      {"tab", "\t", {ch(9)}},
      {"ctrl-c", "\x03", {ch(3)}},
      {"ctrl-z", "\x1a", {ch(26)}},
      {"ctrl-backslash", "\x1c", {ch(28)}},
      {"ctrl-2 (NUL)", std::string("\0", 1), {ex(3)}},
      {"lone esc", "\x1b", {ch(27)}},
      {"esc esc", "\x1b\x1b", {ch(27), ch(27)}},
      {"esc then enter", "\x1b\r", {ch(27), ch(13)}},
      // UTF-8 into CP437; a glyph of a control code is text, not the key.
      {"pasted heart is text", "\xe2\x99\xa5", {KeyEvent::glyph(3)}},
      {"pasted note is text", "\xe2\x99\xaa", {KeyEvent::glyph(13)}},
      {"pasted arrow is text", "\xe2\x86\x90", {KeyEvent::glyph(27)}},
      {"pasted house is text", "\xe2\x8c\x82", {KeyEvent::glyph(127)}},
      {"u-umlaut", "\xc3\xbc", {ch(129)}},
      {"light shade", "\xe2\x96\x91", {ch(176)}},
      {"cent", "\xc2\xa2", {ch(155)}},
      {"euro is not in CP437", "\xe2\x82\xac", {}},
      {"reserved 253", "\xc2\xb2", {}},
      {"reserved 224", "\xce\xb1", {}},
      {"reserved 240", "\xe2\x89\xa1", {}},
      {"invalid lead byte",
       "\xff"
       "a",
       {ch('a')}},
      {"cut-off sequence",
       "\xc3"
       "A",
       {ch('A')}},
      // Function keys: xterm, vt220/rxvt and the Linux console.
      {"F1 ss3", "\x1bOP", {ex(59)}},
      {"F4 ss3", "\x1bOS", {ex(62)}},
      {"F1 vt220", "\x1b[11~", {ex(59)}},
      {"F1 linux", "\x1b[[A", {ex(59)}},
      {"F5 linux", "\x1b[[E", {ex(63)}},
      {"F5", "\x1b[15~", {ex(63)}},
      {"F6", "\x1b[17~", {ex(64)}},
      {"F10", "\x1b[21~", {ex(68)}},
      {"F11", "\x1b[23~", {ex(133)}},
      {"F12", "\x1b[24~", {ex(134)}},
      {"shift-F1", "\x1b[1;2P", {ex(84)}},
      {"ctrl-F1", "\x1b[1;5P", {ex(94)}},
      {"alt-F1", "\x1b[1;3P", {ex(104)}},
      {"shift-F5", "\x1b[15;2~", {ex(88)}},
      {"ctrl-F10", "\x1b[21;5~", {ex(103)}},
      {"alt-F10", "\x1b[21;3~", {ex(113)}},
      {"shift-F12", "\x1b[24;2~", {ex(136)}},
      {"ctrl-F11", "\x1b[23;5~", {ex(137)}},
      {"alt-F12", "\x1b[24;3~", {ex(140)}},
      {"shift-F1 old xterm", "\x1bO2P", {ex(84)}},
      {"linux shift-F3", "\x1b[25~", {ex(86)}},
      {"linux shift-F10", "\x1b[34~", {ex(93)}},
      {"ctrl-shift-F1 has no keystroke", "\x1b[1;6P", {}},
      // Cursor and editing keys.
      {"up", "\x1b[A", {ex(72)}},
      {"up application mode", "\x1bOA", {ex(72)}},
      {"down", "\x1b[B", {ex(80)}},
      {"right", "\x1b[C", {ex(77)}},
      {"left", "\x1b[D", {ex(75)}},
      {"home", "\x1b[H", {ex(71)}},
      {"home vt220", "\x1b[1~", {ex(71)}},
      {"home rxvt", "\x1b[7~", {ex(71)}},
      {"home ss3", "\x1bOH", {ex(71)}},
      {"end", "\x1b[F", {ex(79)}},
      {"end vt220", "\x1b[4~", {ex(79)}},
      {"ins", "\x1b[2~", {ex(82)}},
      {"del", "\x1b[3~", {ex(83)}},
      {"pgup", "\x1b[5~", {ex(73)}},
      {"pgdn", "\x1b[6~", {ex(81)}},
      {"ctrl-left", "\x1b[1;5D", {ex(115)}},
      {"ctrl-right", "\x1b[1;5C", {ex(116)}},
      {"ctrl-home", "\x1b[1;5H", {ex(119)}},
      {"ctrl-end", "\x1b[1;5F", {ex(117)}},
      {"ctrl-pgup", "\x1b[5;5~", {ex(132)}},
      {"ctrl-pgdn", "\x1b[6;5~", {ex(118)}},
      {"shift-tab", "\x1b[Z", {ex(15)}},
      {"shift-tab linux", "\x1b\t", {ex(15)}},
      // Alt with a key.
      {"alt-a",
       "\x1b"
       "a",
       {ex(30)}},
      {"alt-shift-a",
       "\x1b"
       "A",
       {ex(30)}},
      {"alt-q", "\x1bq", {ex(16)}},
      {"alt-m", "\x1bm", {ex(50)}},
      {"alt-1",
       "\x1b"
       "1",
       {ex(120)}},
      {"alt-0",
       "\x1b"
       "0",
       {ex(129)}},
      {"alt-minus", "\x1b-", {ex(130)}},
      {"alt-equals", "\x1b=", {ex(131)}},
      {"alt-o alone", "\x1bO", {ex(24)}},
      // Dropped whole, never typed as characters.
      {"alt-semicolon", "\x1b;", {}},
      {"alt-bracket alone", "\x1b[", {}},
      // Modified cursor keys get the PC's codes; Shift with one is the key alone.
      {"ctrl-up", "\x1b[1;5A", {ex(141)}},
      {"ctrl-down", "\x1b[1;5B", {ex(145)}},
      {"shift-up", "\x1b[1;2A", {ex(72)}},
      {"shift-ctrl-left", "\x1b[1;6D", {ex(115)}},
      {"alt-left", "\x1b[1;3D", {ex(155)}},
      {"alt-right", "\x1b[1;3C", {ex(157)}},
      {"alt-home", "\x1b[1;3H", {ex(151)}},
      {"ctrl-ins", "\x1b[2;5~", {ex(146)}},
      {"alt-del", "\x1b[3;3~", {ex(163)}},
      {"ctrl-alt-up has none", "\x1b[1;7A", {}},
      {"unknown tilde key", "\x1b[99~x", {ch('x')}},
      {"private reply", "\x1b[?1;2c", {}},
      {"keypad 5", "\x1b[E", {}},
      {"broken sequence keeps the next byte", "\x1b[1\r", {ch(13)}},
      {"overlong sequence", "\x1b[" + std::string(40, '1') + "~z", {ch('z')}},
      {"keys in a row", "ab\x1b[Ac\x1bOP", {ch('a'), ch('b'), ex(72), ch('c'), ex(59)}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(decode_keys(c.bytes)), show(c.keys)) << c.name;
}

KeyEvent pc(int code) { return KeyEvent::pasted_character(static_cast<std::uint8_t>(code), false); }
KeyEvent pg(int code) { return KeyEvent::pasted_character(static_cast<std::uint8_t>(code), true); }

// Bracketed paste: everything between the marks is text, however it is cut
// into reads; escapes and DEL in it are dropped, control bytes stay as
// pasted control characters (the entry decides what to type).
TEST(KeyDecoder, BracketedPasteIsTextHoweverItArrives) {
  const std::vector<Case> cases = {
      {"text", "\x1b[200~hi\x1b[201~", {pc('h'), pc('i')}},
      {"keys around it", "a\x1b[200~b\x1b[201~c", {ch('a'), pc('b'), ch('c')}},
      {"enter and a digit", "\x1b[200~x\r6\x1b[201~6", {pc('x'), pc(13), pc('6'), ch('6')}},
      {"an escape sequence inside", "\x1b[200~\x1b[Aq\x1b[201~", {pc('['), pc('A'), pc('q')}},
      {"DEL and NUL dropped", std::string("\x1b[200~a\x7f\0b\x1b[201~", 16), {pc('a'), pc('b')}},
      {"a glyph of a control code, and a letter", "\x1b[200~\xe2\x99\xa5\xc3\xbc\x1b[201~", {pg(3), pc(129)}},
      {"an end mark alone", "\x1b[201~z", {ch('z')}},
      {"an end mark cut short", "\x1b[200~a\x1b[20x\x1b[201~", {pc('a'), pc('['), pc('2'), pc('0'), pc('x')}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      KeyDecoder decoder(KeyDecoder::PasteMarks::On);
      std::vector<KeyEvent> keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) decoder.feed(c.bytes.substr(at, piece), keys);
      decoder.flush(keys);
      EXPECT_EQ(show(keys), show(c.keys)) << c.name << ", in pieces of " << piece;
    }
  }
}

// A paste exists only where the program turned bracketed paste on; one
// whose end mark never comes ends at the longest paste, or when the
// terminal ends it after a second of silence, and the keys after it act.
TEST(KeyDecoder, APasteCannotFreezeTheKeys) {
  EXPECT_EQ(show(decode_keys("\x1b[200~hi\x03")), show({ch('h'), ch('i'), ch(3)})) << "not turned on: no paste";

  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[200~ab", keys);
  EXPECT_TRUE(decoder.pasting());
  decoder.end_paste();
  decoder.feed("\x03", keys);
  EXPECT_EQ(show(keys), show({pc('a'), pc('b'), ch(3)}));
  EXPECT_TRUE(keys.back().is_break()) << "Ctrl-C after the paste is Ctrl-C";

  const std::string endless = "\x1b[200~" + std::string(KeyDecoder::kLongestPaste, 'x') + "6";
  const std::vector<KeyEvent> long_paste = decode_keys(endless, KeyDecoder::PasteMarks::On);
  ASSERT_EQ(long_paste.size(), KeyDecoder::kLongestPaste + 1);
  EXPECT_EQ(long_paste.back(), ch('6')) << "the key after the longest paste acts";
}

// A terminal's answer to a query that comes after the program stopped
// waiting for it is no key: dropped whole, however it is cut.
TEST(KeyDecoder, ALateAnswerOfTheTerminalIsNoKey) {
  const std::vector<Case> cases = {
      {"ended by BEL",
       "\x1b]12;rgb:1234/5678/9abc\x07"
       "a",
       {ch('a')}},
      {"ended by ST", "\x1b]12;rgb:aa/aa/aa\x1b\\a", {ch('a')}},
      {"Alt-] is no answer", "\x1b]x", {ch('x')}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      KeyDecoder decoder;
      std::vector<KeyEvent> keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) decoder.feed(c.bytes.substr(at, piece), keys);
      decoder.flush(keys);
      EXPECT_EQ(show(keys), show(c.keys)) << c.name << ", in pieces of " << piece;
    }
  }
}

TEST(KeyDecoder, ResetEndsAPasteUnderWay) {
  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[200~abc", keys);
  decoder.reset();
  keys.clear();
  decoder.feed("6", keys);
  EXPECT_EQ(show(keys), show({ch('6')})) << "keys after the typeahead is thrown away are keys";
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheirEnd) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.feed("1;5", keys);
  EXPECT_TRUE(keys.empty());
  decoder.feed("D\xc3", keys);
  EXPECT_EQ(show(keys), show({ex(115)}));
  decoder.feed("\xbc", keys);
  EXPECT_EQ(show(keys), show({ex(115), ch(129)}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWholeHoweverItArrives) {
  const std::string bytes = "\x1b[" + std::string(50, '9') + ";1~z";
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    for (std::size_t at = 0; at < bytes.size(); at += piece) decoder.feed(bytes.substr(at, piece), keys);
    decoder.flush(keys);
    EXPECT_EQ(show(keys), show({ch('z')})) << "pieces of " << piece;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  decoder.flush(keys);
  EXPECT_EQ(show(keys), show({ch(27)}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, KnownScanCodesAreTheKeystrokeModel) {
  for (int s : {3,  15, 16, 25, 30, 38, 44, 50,  59,  68,  71,  72,  73,  75,
                77, 79, 80, 81, 82, 83, 84, 113, 114, 119, 120, 132, 133, 140})
    EXPECT_TRUE(is_known_scan_code(static_cast<std::uint8_t>(s))) << s;
  for (int s : {0, 1, 2, 4, 14, 26, 29, 39, 51, 58, 69, 70, 74, 76, 78, 141, 152, 255})
    EXPECT_FALSE(is_known_scan_code(static_cast<std::uint8_t>(s))) << s;
}

}  // namespace
}  // namespace console
