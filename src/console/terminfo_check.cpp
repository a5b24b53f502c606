// SPDX-License-Identifier: MIT
#include "console/terminfo_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/text.hpp"

namespace console {

namespace {

// Written in octal: 0432 is 0x011A, so such a file starts with the bytes 1A 01, and 01036 is
// 0x021E, bytes 1E 02.
constexpr int kLegacyMagic = 0432;  // 16-bit numbers
constexpr int kWideMagic = 01036;   // 32-bit numbers

bool readable_file(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The entry's place in one directory of the database: by its first letter,
// or by that letter in hexadecimal (as on file systems without case).
std::string entry_in(const std::string& directory, std::string_view type) {
  // type.front() needs a non-empty type, so this test comes first. For "xterm" in
  // /usr/share/terminfo the tries are /usr/share/terminfo/x/xterm, then
  // /usr/share/terminfo/78/xterm.
  if (directory.empty() || type.empty()) return {};
  std::string path = directory + "/" + type.front() + "/" + std::string(type);
  if (readable_file(path)) return path;
  path =
      directory + "/" + base::hex_digits(static_cast<unsigned char>(type.front()), 2, true) + "/" + std::string(type);
  return readable_file(path) ? path : std::string();
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Reads the entry's little-endian numbers, and says when a read would
// leave the file.
class EntryReader {
 public:
  explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}
  // Subtracts instead of adding, so a large count cannot wrap round. The first test guards the
  // subtraction, because align() may leave at_ one past the end: 13 bytes read to the end put at_
  // at 14.
  bool has(std::size_t count) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= count; }
  // Does no bounds check; shorts() calls has() first. The 16-bit cast gives the sign: FF FF
  // becomes 65535, then -1, and FE FF becomes -2.
  int short_at(std::size_t offset) const {
    const auto low = static_cast<unsigned char>(bytes_[offset]);
    const auto high = static_cast<unsigned char>(bytes_[offset + 1]);
    const auto value = static_cast<std::int16_t>(low | (high << 8));
    return value;
  }
  // The next n shorts, or false when they are not all there.
  bool shorts(std::size_t n, std::vector<int>& out) {
    if (!has(2 * n)) return false;
    out.clear();
    for (std::size_t i = 0; i < n; ++i) out.push_back(short_at(at_ + 2 * i));
    at_ += 2 * n;
    return true;
  }
  bool skip(std::size_t n) {
    if (!has(n)) return false;
    at_ += n;
    return true;
  }
  // Numbers start at an even offset from the start of the entry: 37 moves to 38, 38 stays.
  void align() { at_ += at_ % 2; }
  // Call has(n) first: substr would silently shorten the part, or throw when at_ is already past
  // the end.
  std::string_view take(std::size_t n) {
    const std::string_view part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  bool at_end() const { return at_ >= bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// -1 is an absent capability, -2 a cancelled one; any other offset must
// start a string that ends inside the table.
bool offset_is_sound(int offset, std::string_view table) {
  if (offset == -1 || offset == -2) return true;
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return false;
  return table.find('\0', static_cast<std::size_t>(offset)) != std::string_view::npos;
}

// Must run before the counts are cast to std::size_t, where -1 would become the largest value and
// make the size sums wrap.
bool counts_are_sound(const std::vector<int>& counts) {
  for (int count : counts)
    if (count < 0) return false;
  return true;
}

// The extended capabilities, after the standard ones: their values, then
// their names, whose offsets count from the end of the value strings.
bool extended_part_is_sound(EntryReader& reader, std::size_t number_size) {
  std::vector<int> header;
  if (!reader.shorts(5, header) || !counts_are_sound(header)) return false;
  const auto booleans = static_cast<std::size_t>(header[0]);
  const auto numbers = static_cast<std::size_t>(header[1]);
  const auto strings = static_cast<std::size_t>(header[2]);
  const auto table_size = static_cast<std::size_t>(header[4]);
  if (!reader.skip(booleans)) return false;
  reader.align();
  if (!reader.skip(numbers * number_size)) return false;
  std::vector<int> values;
  std::vector<int> names;
  // The offsets of the string values come first, then one name offset for each boolean, number and
  // string, in a single run.
  if (!reader.shorts(strings, values) || !reader.shorts(booleans + numbers + strings, names)) return false;
  if (!reader.has(table_size)) return false;
  const std::string_view table = reader.take(table_size);
  // The names start behind the value strings, as the library counts them.
  std::size_t names_start = 0;
  // Adds up the value strings with their final NULs. With "ab" at 0 and "c" at 3 the sum is 3 + 2
  // = 5, so name offset 0 means byte 5 of the table. Absent and cancelled values add nothing.
  for (int offset : values) {
    if (!offset_is_sound(offset, table)) return false;
    if (offset >= 0)
      names_start += table.find('\0', static_cast<std::size_t>(offset)) + 1 - static_cast<std::size_t>(offset);
  }
  // Values that share a string are counted twice, so the sum can pass the table's end, where
  // substr would throw. The limit gives an empty name table instead, in which no name offset is
  // sound.
  const std::string_view name_table = table.substr(std::min(names_start, table.size()));
  // A name cannot be absent, so -1 and -2, which offset_is_sound accepts, are refused here first.
  for (int offset : names)
    if (offset < 0 || !offset_is_sound(offset, name_table)) return false;
  return true;
}

}  // namespace

// The first readable entry wins, in the order TERMINFO, the home directory, TERMINFO_DIRS, then
// the system's directories. A type with a slash is refused, since it would name a path outside the
// entry's letter directory.
std::string terminfo_file(std::string_view type) {
  if (type.empty() || type.find('/') != std::string_view::npos) return {};
  std::vector<std::string> directories;
  if (const std::string own = environment("TERMINFO"); !own.empty()) directories.push_back(own);
  if (const std::string home = environment("HOME"); !home.empty()) directories.push_back(home + "/.terminfo");
  const std::string system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  const std::string dirs = environment("TERMINFO_DIRS");
  // "<=" lets a colon at the end yield one last empty field: "/a:" gives "/a" and "". After the
  // last field, from is size + 1 and the loop ends.
  for (std::size_t from = 0; !dirs.empty() && from <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
    const std::string directory = dirs.substr(from, colon - from);
    if (directory.empty()) {
      directories.insert(directories.end(), std::begin(system), std::end(system));  // "" is the system's own
    } else {
      directories.push_back(directory);
    }
    from = colon + 1;
  }
  directories.insert(directories.end(), std::begin(system), std::end(system));
  for (const std::string& directory : directories)
    if (std::string path = entry_in(directory, type); !path.empty()) return path;
  return {};
}

// Walks the entry in file order, since each part's place follows from the sizes before it: header,
// names, booleans, padding, numbers, string offsets, string table. Any failed read makes the entry
// unsound.
bool terminfo_entry_is_sound(std::string_view entry) {
  EntryReader reader(entry);
  std::vector<int> header;
  if (!reader.shorts(6, header)) return false;
  const int magic = header[0];
  if (magic != kLegacyMagic && magic != kWideMagic) return false;
  const std::vector<int> counts(header.begin() + 1, header.end());
  if (!counts_are_sound(counts)) return false;
  const auto names_size = static_cast<std::size_t>(header[1]);
  const auto booleans = static_cast<std::size_t>(header[2]);
  const auto numbers = static_cast<std::size_t>(header[3]);
  const auto strings = static_cast<std::size_t>(header[4]);
  const auto table_size = static_cast<std::size_t>(header[5]);
  const std::size_t number_size = magic == kWideMagic ? 4 : 2;
  // An empty names part is refused before back() is called, which is undefined on an empty view.
  if (names_size == 0 || !reader.has(names_size)) return false;
  if (reader.take(names_size).back() != '\0') return false;
  if (!reader.skip(booleans)) return false;
  reader.align();
  if (!reader.skip(numbers * number_size)) return false;
  std::vector<int> offsets;
  if (!reader.shorts(strings, offsets) || !reader.has(table_size)) return false;
  const std::string_view table = reader.take(table_size);
  for (int offset : offsets)
    if (!offset_is_sound(offset, table)) return false;
  // An odd-sized table is followed by a padding byte only if more comes after it. Without one,
  // align() steps past the end, which at_end() also counts as the end; whatever is left must be an
  // extended part.
  reader.align();
  return reader.at_end() || extended_part_is_sound(reader, number_size);
}

}  // namespace console
