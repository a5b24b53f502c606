#include "printer/destination.hpp"

namespace printer {

std::string Destination::description() const {
  switch (kind) {
    case Kind::Path: return name.find('/') == std::string::npos ? name + " in the current directory" : name;
    case Kind::StandardOutput: return "standard output";
    case Kind::Queue: return name.empty() ? "the default print queue" : "the print queue " + name;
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

}  // namespace printer
