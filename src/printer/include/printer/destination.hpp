// SPDX-License-Identifier: MIT
#pragma once
// Where a print job's bytes go, and as what document.

#include <optional>
#include <string>
#include <string_view>

#include "printer/page_layout.hpp"

namespace printer {

// What a job sends. Raw: the bytes as a line printer takes them (the
// described raw transfer). Text: plain text for the print service to lay
// out. Pdf: a page document. Raster: the pages as pixels (PWG raster).
// Auto: raw for whatever takes bytes as they are (a file, a device, a FIFO,
// standard output, a raw queue or a text-only printer's queue), a page
// document for a queue with a driver or a driverless one, and for a printer
// reached by its address: a PDF, or raster pages where it takes no PDF.
// Png, Svg: a picture to look at, for a file or standard output.
enum class Format { Auto, Raw, Text, Pdf, Raster, Png, Svg };

// True for the pictures (Png, Svg).
constexpr bool is_picture(Format format) { return format == Format::Png || format == Format::Svg; }

// "auto", "raw", "text", "pdf", "raster", "png", "svg"; false for another
// word.
bool format_from(std::string_view word, Format& format);
std::string_view format_name(Format format);

struct Destination {
  enum class Kind {
    Path,            // a name in the file system: a file, a device, a FIFO
    StandardOutput,  // the program's standard output, as it stands
    Queue,           // a print queue of the system's print service (CUPS),
                     // or a printer's own address (ipp://, ipps://)
  };
  Destination() = default;
  // A path in the file system: the destination most jobs have.
  explicit Destination(std::string path) : name(std::move(path)) {}
  Destination(Kind k, std::string n) : kind(k), name(std::move(n)) {}

  Kind kind = Kind::Path;
  // The path, the queue's name ("" for the system's default queue) or the
  // printer's address.
  std::string name = "LPT1.DOS";
  Format format = Format::Auto;
  // The medium of a page document ("A4", "na_letter_8.5x11in"); "" for the
  // destination's default. Its size, once the command line has checked it.
  std::string media;
  std::optional<PageSize> media_page;
  // Copies of each banner a queue or printer makes (1-999); 0 when the
  // command line does not say, and the destination's saved options do.
  int copies = 0;
  // A print queue's job is followed until it is printed (--wait).
  bool follow = false;

  static Destination path(std::string name) { return {Kind::Path, std::move(name)}; }
  static Destination standard_output() { return {Kind::StandardOutput, "-"}; }
  static Destination queue(std::string name, Format format = Format::Auto) {
    Destination destination(Kind::Queue, std::move(name));
    destination.format = format;
    return destination;
  }

  // True for a printer named by its address rather than by a queue.
  bool is_printer_address() const;
  // In words, for the menu: "LPT1.DOS in the current directory", "the
  // print queue office", "the default print queue", "the printer at
  // ipp://...".
  std::string description() const;
  // The short name for a message: "LPT1.DOS", "office", "default queue".
  std::string short_name() const;
  // What messages call a job that the destination named `request_id`
  // (lp's "office-42" through a queue, the printer's job id by its
  // address): the request id through a queue, "ADDRESS job ID" by address.
  std::string job_label(const std::string& request_id) const;
};

}  // namespace printer
