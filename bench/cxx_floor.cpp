// SPDX-License-Identifier: MIT
// A C++ program that does next to nothing, built and linked as vellomar is
// (the C++ library shared, every hardening flag): what starting any such
// program costs here, beside which vellomar's own start is measured.

#include <string>

int main(int argc, char** argv) {
  const std::string name(argc > 0 ? argv[0] : "");
  return name.empty() ? 1 : 0;
}
