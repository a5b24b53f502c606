#pragma once
// The program's helpers (vellomar-cups, vellomar-pdf): where they are, and
// running one on a document.

#include <string>
#include <string_view>
#include <vector>

namespace printer {

// Where a helper is: beside the running program in a build tree, in
// libexec/vellomar once installed (VELLOMAR_HELPER_DIR, from the program's
// directory).
std::string installed_helper(std::string_view name);

struct HelperRun {
  int status = -1;  // the exit status; -1 when it could not run or was killed
  std::string output;
};

// Runs the helper with `args` (argv[0] first), gives it `input` on its
// standard input and takes its standard output; its standard error goes
// to /dev/null. The input must fit a pipe's buffer with room to spare
// (the helpers read all of it before they write).
HelperRun run_helper(const std::string& path, const std::vector<std::string>& args, std::string_view input);

}  // namespace printer
