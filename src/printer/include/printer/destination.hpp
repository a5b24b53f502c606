#pragma once
// Where a print job's bytes go.

#include <string>

namespace printer {

struct Destination {
  enum class Kind {
    Path,            // a name in the file system: a file, a device, a FIFO
    StandardOutput,  // the program's standard output, as it stands
    Queue,           // a print queue of the system's print service (CUPS)
  };
  Destination() = default;
  // A path in the file system: the destination most jobs have.
  Destination(std::string path) : name(std::move(path)) {}  // NOLINT(google-explicit-constructor)
  Destination(Kind k, std::string n, bool text) : kind(k), name(std::move(n)), as_text(text) {}

  Kind kind = Kind::Path;
  // The path, or the queue's name ("" for the system's default queue).
  std::string name = "LPT1.DOS";
  // A queue job as text/plain, for the print service to lay out, instead
  // of raw bytes for the printer.
  bool as_text = false;

  static Destination path(std::string name) { return {Kind::Path, std::move(name), false}; }
  static Destination standard_output() { return {Kind::StandardOutput, "-", false}; }
  static Destination queue(std::string name, bool as_text = false) { return {Kind::Queue, std::move(name), as_text}; }

  // In words, for the menu: "LPT1.DOS in the current directory", "the
  // print queue office", "the default print queue".
  std::string description() const;
  // The short name for a message: "LPT1.DOS", "office", "default queue".
  std::string short_name() const;
};

}  // namespace printer
