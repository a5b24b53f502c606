#pragma once
// The program's helpers (vellomar-cups, vellomar-pdf): where they are, and
// running one on a document.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_codes.hpp"
#include "printer/page_layout.hpp"

namespace printer {

// Where a helper is: beside the running program in a build tree, in
// libexec/vellomar once installed (VELLOMAR_HELPER_DIR, from the program's
// directory).
std::string installed_helper(std::string_view name);

// Starts the helper with `args` (argv[0] first). Each pair gives it one of
// our descriptors under a number of its own; standard output and error that
// no pair gives go to /dev/null. SIGPIPE, which the program ignores, is
// back at its default. The spawn's error number, 0 when it runs.
int spawn_helper(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::pair<int, int>>& descriptors, pid_t& pid);

struct HelperRun {
  int status = -1;  // the exit status; -1 when it could not run or was killed
  std::string output;
};

// Runs the helper with `args` (argv[0] first), gives it `input` on its
// standard input and takes its standard output; its standard error goes
// to /dev/null. The input must fit a pipe's buffer with room to spare
// (the helpers read all of it before they write).
HelperRun run_helper(const std::string& path, const std::vector<std::string>& args, std::string_view input);

struct PageDocument {
  base::ErrorCode error = base::ErrorCode::None;
  std::string pdf;
};

// The PDF of a job's rows (CR LF ended, as a line printer gets them), made
// by the page-document helper at `helper`: `width` columns on the page,
// within the margins. DeviceUnavailable when the helper is not there or
// died; the helper's own error number when it failed.
PageDocument make_page_document(const std::string& helper, int width, const PageSize& page, const Margins& margins,
                                const std::string& title, std::string_view rows);

}  // namespace printer
