// SPDX-License-Identifier: MIT
#include "printer/destination.hpp"

#include <array>

namespace printer {

namespace {

// Translates between format words and Format values through one table, and puts a destination into
// words from its kind and name. The description and the job label both rely on the same address
// test.
constexpr std::array<std::string_view, 7> kFormatNames = {"auto", "raw", "text", "pdf", "raster", "png", "svg"};

}  // namespace

// Matching is exact and case-sensitive; on false, `format` keeps its old value.
bool format_from(std::string_view word, Format& format) {
  for (std::size_t i = 0; i < kFormatNames.size(); ++i) {
    if (word == kFormatNames[i]) {
      // The index is the enum value, so the table must keep Format's order: "pdf" at 3 gives
      // Format::Pdf.
      format = static_cast<Format>(i);
      return true;
    }
  }
  return false;
}

std::string_view format_name(Format format) { return kFormatNames[static_cast<std::size_t>(format)]; }

bool Destination::is_printer_address() const {
  // rfind from position 0 can match only at the start, so it tests a prefix without searching the
  // rest.
  return kind == Kind::Queue && (name.rfind("ipp://", 0) == 0 || name.rfind("ipps://", 0) == 0);
}

std::string Destination::description() const {
  switch (kind) {
    case Kind::Path: return name.find('/') == std::string::npos ? name + " in the current directory" : name;
    case Kind::StandardOutput: return "standard output";
    case Kind::Queue:
      if (is_printer_address()) return "the printer at " + name;
      return name.empty() ? "the default print queue" : "the print queue " + name;
  }
  return name;
}

std::string Destination::short_name() const {
  switch (kind) {
    case Kind::Path: return name;
    case Kind::StandardOutput: return "standard output";
    case Kind::Queue: return name.empty() ? "default print queue" : name;
  }
  return name;
}

std::string Destination::job_label(const std::string& request_id) const {
  return is_printer_address() ? name + " job " + request_id : request_id;
}

}  // namespace printer
