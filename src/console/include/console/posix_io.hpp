#pragma once
// Small POSIX helpers that every part of the program uses the same way.

#include <string_view>

namespace console {

// Writes every byte, going on after a signal and after a partial write.
// False when the descriptor stops taking bytes (the reader went away, the
// device is full); what was taken before stays written.
bool write_all(int fd, std::string_view bytes);

// Sleeps for the whole time, going on after a signal.
void sleep_ms(int milliseconds);

}  // namespace console
