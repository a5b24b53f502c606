#include "base/text.hpp"

namespace base {

std::string upper_case(std::string text) {
  for (char& c : text) c = upper_case(c);
  return text;
}

}  // namespace base
