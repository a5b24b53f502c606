// SPDX-License-Identifier: MIT
#pragma once
// The medium of a queue job's pages: its name, its size and the margins the
// destination gives for it. The print-queue helper asks libcups what the
// destination lists; these decide what the job goes on.

#include <optional>
#include <string>
#include <string_view>

#include "printer/page_layout.hpp"

namespace printer {

struct Medium {
  std::string name = "iso_a4_210x297mm";  // the PWG name the job asks for
  PageSize page = kA4;
  Margins margins = default_margins();
};

// A medium as a destination lists it (libcups's cups_size_t): its name,
// and its size and margins in hundredths of a millimetre.
struct ListedMedium {
  std::string name;
  int width = 0;
  int length = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int top = 0;
};

// The medium a job goes on when nothing asks for one: the destination's
// own default (media-default, media-col-default), as it lists it with its
// margins (`listed`) or known by its name alone (`named`); else the
// system's paper (libpaper's, with the default margins). Never a paper
// fixed in the program.
Medium default_medium(const std::optional<ListedMedium>& listed, const std::optional<NamedMedium>& named,
                      const NamedMedium& system_paper);

// The listed medium, where its numbers make a page; else the fallback. The
// fallback's margins stand in for listed ones that do not fit the page.
Medium medium_from(const ListedMedium& listed, const Medium& fallback);

// The name of the medium asked for: the command line's, else the
// destination's saved one (lpoptions' media, else PageSize; the first of a
// list). "" when nothing asks for one.
std::string medium_asked(std::string_view command_line, const char* saved_media, const char* saved_page_size);

// A medium the destination does not list, by its PWG name: its own size
// where it is known and makes a page (else the fallback's), with the
// fallback's margins as far as they fit.
Medium unlisted_medium(std::string pwg_name, std::optional<PageSize> size, const Medium& fallback);

}  // namespace printer
