// SPDX-License-Identifier: MIT
#pragma once
// The program's helpers (vellomar-cups, vellomar-pdf): where they are, and
// running one on a document.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_codes.hpp"
#include "printer/page_layout.hpp"

namespace printer {

// Where a helper is (base::installed_file): beside the running program in
// a build tree, in libexec/vellomar once installed; "", which no spawn
// runs, where the program's own directory cannot be told.
std::string installed_helper(std::string_view name);

// Starts the helper with `args` (argv[0] first). Each pair gives it one of
// our descriptors under a number of its own; standard output and error that
// no pair gives go to /dev/null, and every other descriptor is closed in
// the helper. SIGPIPE, which the program ignores, is back at its default.
// The spawn's error number, 0 when it runs.
int spawn_helper(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::pair<int, int>>& descriptors, pid_t& pid);

// The error number of a failed spawn or pipe: a helper that is not there
// or cannot be run is DeviceUnavailable, no descriptor left TooManyFiles,
// anything else DeviceIoError.
base::ErrorCode spawn_error(int error);

// How a helper that was started ended, in words for a message: "it was
// killed by signal 9 (Killed)", "it ended with status 3"; "" for status 0.
std::string helper_end_words(int wait_status);

struct HelperRun {
  int spawn_error = 0;     // the errno of a helper that could not be started
  bool timed_out = false;  // it did not end in time, and was killed
  int wait_status = 0;     // as waitpid gives it
  std::string output;
  std::string words;  // what it said on its standard error (at most 4 KiB)
};

// Runs the helper with `args` (argv[0] first), gives it `input` on its
// standard input and takes its standard output, and the words it says on
// its standard error (a helper says there why it failed). A helper that
// has not ended within `limit` (its input's writing included) is killed,
// and so is one that `go_on`, asked about once a second while the helper
// runs, says to give up (timed_out). With an `output` descriptor, the
// helper writes its standard output there itself (`output` of the run
// stays empty): what the program would only copy does not pass through it.
HelperRun run_helper(const std::string& path, const std::vector<std::string>& args, std::string_view input,
                     std::chrono::milliseconds limit = std::chrono::seconds(20),
                     const std::function<bool()>& go_on = {}, int output = -1);

// The medium that the print service's library (libcups, in the print-queue
// helper at `helper`) knows by a name of its own that the program does not
// know ("B5", "iso-a4", "Executive"): its PWG name and size. Nothing for a
// name it does not know either, or a helper that cannot tell.
std::optional<NamedMedium> medium_from_print_service(const std::string& helper, const std::string& name);
// The same, from the print-queue helper installed with the program.
std::optional<NamedMedium> medium_from_print_service(const std::string& name);

// What a page helper is asked to make of a job's rows.
struct PageRequest {
  enum class Kind {
    Pdf,        // a PDF, by vellomar-pdf
    PwgRaster,  // PWG raster pages, by vellomar-raster
    JpegPages,  // JPEG pages, each framed by its length, by vellomar-raster
    Png,        // a picture of the job, by vellomar-picture
    Svg,        // the same as SVG, by vellomar-picture
  };
  Kind kind = Kind::Pdf;
  int width = 80;  // columns on the page
  // The page size; none: the system's paper (libpaper knows it).
  std::optional<PageSize> page;
  Margins margins = default_margins();
  std::string title = "vellomar";
  bool sign = false;                   // the rows are a sign's lines, not bands
  int copies = 1;                      // of the pages, collated, in the one document
  int resolution = 300;                // of raster pages, in dots an inch
  std::string color_type = "sgray_8";  // of PWG raster: black_1, sgray_8, srgb_8
};

// The helper that makes a kind of page document, by its name.
const char* page_helper_name(PageRequest::Kind kind);

struct PageDocument {
  base::ErrorCode error = base::ErrorCode::None;
  std::string note;  // why, in words, when the helper did not run to its end
  std::string bytes;
};

// How long a page helper may take for each copy it makes: the longest
// sign as raster pages takes about 7 s a copy.
inline constexpr std::chrono::seconds kPageCopyLimit{20};

// The page document of a job's rows (CR LF ended, as a line printer gets
// them), made by the page helper at `helper`: `width` columns on the page,
// within the margins, whole bands on every page. The spawn's error
// (spawn_error) when the helper could not run, DeviceUnavailable when it
// died or took longer than `copy_limit` for each of the request's copies,
// and the helper's own error number when it failed. `go_on`, when given,
// is asked about once a second while the helper works, and gives it up
// when it says no (DeviceUnavailable). With an `output` descriptor (an
// ordinary file), the helper writes the document there itself, and
// `bytes` stays empty.
PageDocument make_page_document(const std::string& helper, const PageRequest& request, std::string_view rows,
                                const std::function<bool()>& go_on = {}, int output = -1,
                                std::chrono::milliseconds copy_limit = kPageCopyLimit);

}  // namespace printer
