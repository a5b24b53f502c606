// SPDX-License-Identifier: MIT
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace console {
namespace {

// Feeds raw terminal bytes to the key decoder and compares the PC keystrokes that come out, mostly
// rendered to text by show so that a mismatch can be read. Plain tables go through decode_keys in
// one call; tests of pastes, answers and long sequences build a KeyDecoder and feed the same bytes
// in pieces of different sizes, because a terminal read may end inside a sequence. A flush after
// the last piece settles what the decoder still holds. Timeouts are tested with time points passed
// in, so nothing sleeps.
KeyEvent ch(int code) { return KeyEvent::character(static_cast<std::uint8_t>(code)); }
KeyEvent ex(int scan) { return KeyEvent::extended(static_cast<std::uint8_t>(scan)); }

// ESC is spelled out so that a failing case prints its bytes without sending a live escape
// sequence to the terminal.
std::string base_visible(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) text += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return text;
}

// Each key becomes a mark and its code: c for a character, t for a literal one, x for another
// kind, with p in front when pasted. So ch(3) gives "c3 ", a glyph of 3 gives "t3 " and a pasted
// control byte 3 gives "pc3 ": the same code stays distinct by how it came in.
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
  // Some literals are split in two because a hex escape takes in the hex digits that follow:
  // "\x1ba" would be one escape, not ESC and a. The number after the semicolon in a key sequence
  // is the modifier, 2 for Shift, 3 for Alt, 5 for Ctrl, so F1 gives 84, 104 and 94. Shift with
  // Ctrl (6) is dropped on F1 but counts as Ctrl on Left, 115. An empty key list means the bytes
  // are swallowed without typing any part of them.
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
  // decode_keys treats the end of the bytes as the end of input: a last ESC comes out as the Esc
  // key instead of being held.
  for (const auto& c : cases) EXPECT_EQ(show(decode_keys(c.bytes)), show(c.keys)) << c.name;
}

// The flag separates two sources of one code: pc(3) is the control byte 3 inside a paste, pg(3)
// the heart, a glyph that CP437 keeps at 3.
KeyEvent pc(int code) { return KeyEvent::pasted_character(static_cast<std::uint8_t>(code), false); }
KeyEvent pg(int code) { return KeyEvent::pasted_character(static_cast<std::uint8_t>(code), true); }

// Bracketed paste: everything between the marks is text, however it is cut
// into reads; escapes and DEL in it are dropped, control bytes stay as
// pasted control characters (the entry decides what to type).
TEST(KeyDecoder, BracketedPasteIsTextHoweverItArrives) {
  // Sixteen is the length of the NUL case: 6 bytes of start mark, 4 of content, 6 of end mark.
  // Where the end mark is cut short, the x proves that ESC [ 20 was no mark, so the held bytes
  // return as text and just the ESC is lost.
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
    // Size 1 cuts between all bytes, inside marks and UTF-8 characters too; the last size hands
    // over the whole input in one read.
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      KeyDecoder decoder(KeyDecoder::PasteMarks::On);
      std::vector<KeyEvent> keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) decoder.feed(c.bytes.substr(at, piece), keys);
      decoder.flush(keys);
      EXPECT_EQ(show(keys), show(c.keys)) << c.name << ", in pieces of " << piece;
    }
  }
}

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

// A paste exists only where the program turned bracketed paste on; one
// whose end mark never comes ends after a second with no byte, counted
// from the last byte and never from a read that found nothing, and the
// keys after it act.
TEST(KeyDecoder, APasteEndsOnlyAfterASecondOfSilence) {
  // With the marks off, ESC [ 200~ is an unknown sequence and is dropped, so the letters and the
  // Ctrl-C after it are ordinary keys.
  EXPECT_EQ(show(decode_keys("\x1b[200~hi\x03")), show({ch('h'), ch('i'), ch(3)})) << "not turned on: no paste";

  const Clock::time_point start{};
  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[200~ab", keys, start);
  // The input is found empty many times within the second: the paste goes on.
  for (int ms = 0; ms < 1000; ms += 7) decoder.silence(start + milliseconds(ms), keys);
  EXPECT_TRUE(decoder.pasting());
  // This feed moves the deadline from 1000 to 1900 ms and leaves the first four bytes of an end
  // mark held in the decoder.
  decoder.feed("c\x1b[20", keys, start + milliseconds(900));
  decoder.silence(start + milliseconds(1899), keys);
  EXPECT_TRUE(decoder.pasting()) << "a second from the last byte, not from the first";
  ASSERT_EQ(decoder.deadline(), start + milliseconds(1900));
  // The limit itself counts as silence: 1899 ms keeps the paste, 1900 ends it. The held start of
  // the end mark is thrown away, so the keys checked below are a, b, c and then Ctrl-C, with no 2
  // or 0.
  decoder.silence(start + milliseconds(1900), keys);
  EXPECT_FALSE(decoder.pasting());
  EXPECT_FALSE(decoder.pending()) << "the start of the end mark was paste";
  decoder.feed("\x03", keys, start + milliseconds(2000));
  EXPECT_EQ(show(keys), show({pc('a'), pc('b'), pc('c'), ch(3)}));
  EXPECT_TRUE(keys.back().is_break()) << "Ctrl-C after the paste is Ctrl-C";
}

// Inside a paste no escape timeout applies: an end mark cut by a pause far
// longer than a lone ESC's is still the end mark.
TEST(KeyDecoder, AnEndMarkCutByAPauseIsStillTheEndMark) {
  const Clock::time_point start{};
  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[200~x\x1b", keys, start);
  // 400 ms is well past the 50 ms after which a lone ESC becomes the Esc key, yet here the ESC
  // must stay held for the rest of the mark.
  decoder.silence(start + milliseconds(400), keys);
  decoder.feed("[2", keys, start + milliseconds(400));
  decoder.silence(start + milliseconds(800), keys);
  decoder.feed("01~6", keys, start + milliseconds(800));
  EXPECT_EQ(show(keys), show({pc('x'), ch('6')}));
  // A start mark cut behind "ESC [ 2" waits as long as a paste would.
  keys.clear();
  decoder.feed("\x1b[20", keys, start + milliseconds(850));
  decoder.silence(start + milliseconds(1800), keys);
  // The silence lasted 950 ms, from 850 to 1800, so the start mark is still open; these bytes
  // complete it and y comes out as pasted.
  decoder.feed("0~y\x1b[201~", keys, start + milliseconds(1800));
  EXPECT_EQ(show(keys), show({pc('y')}));
  // Outside a paste a lone ESC is the Esc key once its time is up.
  keys.clear();
  keys.clear();
  decoder.feed("\x1b", keys, start + milliseconds(2000));
  decoder.silence(start + milliseconds(2049), keys);
  EXPECT_TRUE(keys.empty());
  decoder.silence(start + milliseconds(2050), keys);
  EXPECT_EQ(show(keys), show({ch(27)}));
}

// Past the longest paste the rest of it, up to its end mark, is still
// paste: dropped, never keys.
TEST(KeyDecoder, PastTheLongestPasteTheRestIsDropped) {
  // The tail holds an Enter and digits: if the paste were taken as over at the bound, they would
  // act as keys.
  const std::string pasted = std::string(KeyDecoder::kLongestPaste, 'x') + "\r6" + std::string(5000, '6');
  const std::string bytes = "\x1b[200~" + pasted + "\x1b[201~6";
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{4096}, bytes.size()}) {
    KeyDecoder decoder(KeyDecoder::PasteMarks::On);
    std::vector<KeyEvent> keys;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      decoder.feed(std::string_view(bytes).substr(at, piece), keys);
    // What remains is the longest paste of x and the one 6 typed behind the end mark; the 5002
    // characters between them leave no key.
    ASSERT_EQ(keys.size(), KeyDecoder::kLongestPaste + 1) << "pieces of " << piece;
    EXPECT_EQ(keys.back(), ch('6')) << "the key after the paste acts";
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) ASSERT_TRUE(keys[i].pasted) << i;
  }
}

// A terminal's answer to a query is no key: dropped whole, however it is
// cut, and handed over for whoever asked.
TEST(KeyDecoder, TheTerminalsAnswersAreNoKeys) {
  using Kind = TerminalAnswer::Kind;
  // An answer may end with BEL or with ESC and a backslash; that backslash belongs to the answer
  // and must not come out as a key. ESC P and ESC ] are also what Alt-P and Alt-] send, so the
  // decoder has to hold them until the next bytes decide: in ESC P 1 q the q rules an answer out,
  // and Alt-P (25), 1 and q come out after all.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
    std::vector<TerminalAnswer> answers;
  } cases[] = {
      {"a colour ended by BEL",
       "\x1b]12;rgb:1234/5678/9abc\x07"
       "a",
       {ch('a')},
       {{Kind::CursorColour, "rgb:1234/5678/9abc"}}},
      {"a colour ended by ST", "\x1b]12;rgb:aa/aa/aa\x1b\\a", {ch('a')}, {{Kind::CursorColour, "rgb:aa/aa/aa"}}},
      {"xterm's three answers",
       "\x1bP1$r2 q\x1b\\\x1b]12;rgb:ffff/0000/0000\x07\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cz",
       {ch('z')},
       {{Kind::CursorStyle, "2"}, {Kind::CursorColour, "rgb:ffff/0000/0000"}, {Kind::DeviceAttributes, ""}}},
      {"a style the terminal does not know", "\x1bP0$r\x1b\\", {}, {{Kind::CursorStyle, ""}}},
      {"tmux's one answer", "\x1b[?1;2c", {}, {{Kind::DeviceAttributes, ""}}},
      // Read by the one rule for the device attributes: digits and ";".
      {"no device attributes with a colon", "\x1b[?1:2cz", {ch('z')}, {}},
      {"another colour", "\x1b]11;rgb:0/0/0\x07", {}, {{Kind::Other, ""}}},
      {"a colour with a control in it", "\x1b]12;rgb\x1b[31m\x07", {}, {{Kind::Other, ""}}},
      {"Alt-] is no answer", "\x1b]x", {ch('x')}, {}},
      {"Alt-P is no answer", "\x1bPx", {ex(25), ch('x')}, {}},
      {"nor Alt-P and a digit", "\x1bP1q", {ex(25), ch('1'), ch('q')}, {}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      KeyDecoder decoder;
      std::vector<KeyEvent> keys;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) decoder.feed(c.bytes.substr(at, piece), keys);
      decoder.flush(keys);
      EXPECT_EQ(show(keys), show(c.keys)) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(decoder.take_answers(), c.answers) << c.name << ", in pieces of " << piece;
    }
  }
}

// What an answer says is taken only when it is plain: it goes back out to
// the terminal at the end.
TEST(KeyDecoder, AnAnswersValueIsTakenOnlyWhenPlain) {
  using Kind = TerminalAnswer::Kind;
  // A style is taken as one or two digits: 12 passes, 123 and 2;3 do not. A colour is refused when
  // it is empty, when it holds a ? or a ;, and at 65 characters. The expected {} is a default
  // answer, meaning that nothing was taken.
  const struct {
    std::string bytes;
    TerminalAnswer answer;
  } cases[] = {
      {"\x1bP1$r0 q\x1b\\", {Kind::CursorStyle, "0"}},  // VTE's blinking block
      {"\x1bP1$r1 q\x1b\\", {Kind::CursorStyle, "1"}},  // kitty's
      {"\x1bP1$r12 q\x1b\\", {Kind::CursorStyle, "12"}},
      {"\x1bP1$r123 q\x1b\\", {}},
      {"\x1bP1$r q\x1b\\", {}},
      {"\x1bP1$r2;3 q\x1b\\", {}},
      {"\x1bP1$r2 q", {}},      // no end
      {"\x1bP1$rm\x1b\\", {}},  // another setting
      {"\x1b]12;#ff0000\x07", {Kind::CursorColour, "#ff0000"}},
      {"\x1b]12;?\x07", {}},
      {"\x1b]12;\x07", {}},
      {"\x1b]12;rgb:1/2/3;x\x07", {}},
      {"\x1b]12;" + std::string(65, 'a') + "\x07", {}},
      {"\x1b[?6c", {Kind::DeviceAttributes, ""}},
      {"\x1b[?6;x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_terminal_answer(c.bytes), c.answer) << base_visible(c.bytes);
}

TEST(KeyDecoder, ResetEndsAPasteUnderWay) {
  KeyDecoder decoder(KeyDecoder::PasteMarks::On);
  std::vector<KeyEvent> keys;
  decoder.feed("\x1b[200~abc", keys);
  // The paste has no end mark, so without the reset the 6 below would come out as pasted text. The
  // letters already handed over are cleared to leave that one key.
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
  // D ends ESC [ 1;5, giving Ctrl-Left (115). The byte C3 behind it opens a two-byte UTF-8
  // character and is held until BC completes the u-umlaut, 129 in CP437.
  decoder.feed("D\xc3", keys);
  EXPECT_EQ(show(keys), show({ex(115)}));
  decoder.feed("\xbc", keys);
  EXPECT_EQ(show(keys), show({ex(115), ch(129)}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWholeHoweverItArrives) {
  // Here 80 digits and a second parameter precede the closing tilde. Dropping just the first part
  // would type the leftover digits as keys; z alone may come out.
  const std::string bytes = "\x1b[" + std::string(80, '9') + ";1~z";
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
  // The flush stands in for the timeout: it settles the pending ESC without a clock.
  decoder.flush(keys);
  EXPECT_EQ(show(keys), show({ch(27)}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, KnownScanCodesAreTheKeystrokeModel) {
  // The unknown codes in the second list sit close to known ones in the first, such as 14 and 26
  // beside 15 and 25, to catch a range that is one too wide. 141 is unknown here although the
  // decoder gives it for Ctrl-Up.
  for (int s : {3,  15, 16, 25, 30, 38, 44, 50,  59,  68,  71,  72,  73,  75,
                77, 79, 80, 81, 82, 83, 84, 113, 114, 119, 120, 132, 133, 140})
    EXPECT_TRUE(is_known_scan_code(static_cast<std::uint8_t>(s))) << s;
  for (int s : {0, 1, 2, 4, 14, 26, 29, 39, 51, 58, 69, 70, 74, 76, 78, 141, 152, 255})
    EXPECT_FALSE(is_known_scan_code(static_cast<std::uint8_t>(s))) << s;
}

}  // namespace
}  // namespace console
