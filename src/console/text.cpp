/*
 * Upper-cases a string in place, through the overload for one character.
 */
#include "console/text.hpp"

namespace console {

std::string upper_case(std::string text) {
  for (char& c : text) c = upper_case(c);
  return text;
}

}  // namespace console
