// SPDX-License-Identifier: MIT
#include "printer/job_medium.hpp"

namespace printer {

namespace {

bool same_margins(const Margins& a, const Margins& b) {
  // Exact comparison of doubles is enough here, because margins_that_fit returns its argument
  // unchanged when it fits.
  return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

}  // namespace

Medium medium_from(const ListedMedium& listed, const Medium& fallback) {
  const PageSize page{points_from_hundredths(listed.width), points_from_hundredths(listed.length)};
  // An unusable size discards the whole entry, name included; default_medium relies on that to
  // notice it.
  if (!sane_page_size(page)) return fallback;
  const Margins given{points_from_hundredths(listed.left), points_from_hundredths(listed.bottom),
                      points_from_hundredths(listed.right), points_from_hundredths(listed.top)};
  // Margins that do not fit the page are replaced by the fallback's, which are checked against
  // this page in turn.
  const bool given_fit = same_margins(margins_that_fit(page, given), given);
  return {listed.name, page, given_fit ? given : margins_that_fit(page, fallback.margins)};
}

Medium default_medium(const std::optional<ListedMedium>& listed, const std::optional<NamedMedium>& named,
                      const NamedMedium& system_paper) {
  // Built first because it is both the last resort and the fallback for the two better sources.
  Medium system;
  system.name = system_paper.pwg_name;
  system.page = system_paper.size;
  system.margins = margins_that_fit(system.page, default_margins());
  if (listed) {
    Medium from_list = medium_from(*listed, system);
    // A different name means medium_from gave back the fallback, so the named medium gets its
    // turn.
    if (from_list.name == listed->name) return from_list;
  }
  if (named && sane_page_size(named->size)) return unlisted_medium(named->pwg_name, named->size, system);
  return system;
}

std::string medium_asked(std::string_view command_line, const char* saved_media, const char* saved_page_size) {
  if (!command_line.empty()) return std::string(command_line);
  // A saved media value wins even when it is empty; the page size is read when there is no media
  // at all.
  const char* saved = saved_media != nullptr ? saved_media : saved_page_size;
  if (saved == nullptr) return {};
  const std::string_view list(saved);
  // Keeps what stands before the first comma: "A4,Upper" gives "A4". Without a comma find returns
  // npos and the whole text is kept.
  return std::string(list.substr(0, list.find(',')));
}

Medium unlisted_medium(std::string pwg_name, std::optional<PageSize> size, const Medium& fallback) {
  Medium medium = fallback;
  medium.name = std::move(pwg_name);
  // With no usable size the name is still the new one, while the page stays the fallback's.
  if (size && sane_page_size(*size)) medium.page = *size;
  medium.margins = margins_that_fit(medium.page, fallback.margins);
  return medium;
}

}  // namespace printer
