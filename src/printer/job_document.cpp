// SPDX-License-Identifier: MIT
#include "printer/job_document.hpp"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.hpp"
#include "printer/text_pages.hpp"

namespace printer {

namespace {

// Also the document used when nothing better is known: document_for and document_mime both end on
// it.
constexpr const char* kPdf = "application/pdf";
constexpr const char* kPwgRaster = "image/pwg-raster";
constexpr const char* kJpeg = "image/jpeg";

constexpr int kPreferredResolution = 300;
// A resolution a printer lists outside these is no resolution.
constexpr int kLowestResolution = 72;
constexpr int kHighestResolution = 1200;

// Option names are told apart as libcups does, whatever their case.
bool has_option(const JobOptions& options, const std::string& name) {
  // strcasecmp returns 0 for names equal but for case, so a saved "Media" counts as the "media"
  // already set.
  return std::any_of(options.begin(), options.end(),
                     [&](const auto& option) { return strcasecmp(option.first.c_str(), name.c_str()) == 0; });
}

}  // namespace

bool DestinationFacts::takes(std::string_view mime) const {
  // The match is exact, case included.
  return std::find(formats.begin(), formats.end(), mime) != formats.end();
}

Document document_for(Format format, const DestinationFacts& facts) {
  // A format the user named is settled here without looking at what the destination takes;
  // refused_document_words can object afterwards. The formats that break out are decided from the
  // facts below.
  switch (format) {
    case Format::Raw: return Document::Raw;
    case Format::Text: return Document::Text;
    case Format::Pdf: return Document::Pdf;
    case Format::Raster: return Document::PwgRaster;
    // Pictures go to files only: the command line sends none to a queue.
    case Format::Png:
    case Format::Svg:
    case Format::Auto: break;
  }
  // Without an address the job goes through a queue, and the model name decides between bytes and
  // PDF.
  if (!facts.address) {
    const auto bytes_as_they_are = [](const std::string& model) {
      return model == "Local Raw Printer" || model.find("Text-Only") != std::string::npos;
    };
    // A class gets what its members get: bytes where every one of them
    // takes bytes.
    const bool raw = facts.member_models.empty()
                         ? bytes_as_they_are(facts.make_and_model)
                         : std::all_of(facts.member_models.begin(), facts.member_models.end(), bytes_as_they_are);
    return raw ? Document::Raw : Document::Pdf;
  }
  // The order is the preference. A printer that lists none of the three still gets Pdf, which
  // refused_document_words then finds missing from its list.
  if (facts.takes(kPdf)) return Document::Pdf;
  if (facts.takes(kPwgRaster)) return Document::PwgRaster;
  if (facts.takes(kJpeg)) return Document::JpegPages;
  return Document::Pdf;
}

const char* document_mime(Document document, bool address) {
  switch (document) {
    // Raw bytes have one name for a printer reached by its address and another for a queue.
    case Document::Raw: return address ? "application/octet-stream" : "application/vnd.cups-raw";
    case Document::Text: return "text/plain";
    case Document::Pdf: return kPdf;
    case Document::PwgRaster: return kPwgRaster;
    case Document::JpegPages: return kJpeg;
  }
  return kPdf;
}

bool is_page_document(Document document) { return document != Document::Raw && document != Document::Text; }

PageRequest::Kind page_kind(Document document) {
  switch (document) {
    case Document::PwgRaster: return PageRequest::Kind::PwgRaster;
    case Document::JpegPages: return PageRequest::Kind::JpegPages;
    default: return PageRequest::Kind::Pdf;
  }
}

std::string refused_document_words(Format format, Document document, const DestinationFacts& facts) {
  const char* mime = document_mime(document, facts.address);
  // Empty words mean no objection. A job through a queue is not checked against the formats at
  // all.
  if (!facts.address || facts.takes(mime)) return {};
  std::string taken;
  for (const std::string& type : facts.formats) taken += (taken.empty() ? "" : ", ") + type;
  const bool chosen = format != Format::Auto;
  // With Auto the words name all three page formats, since document_for tried each of them before
  // settling on Pdf.
  const std::string wanted = chosen ? std::string(mime) : "application/pdf, image/pwg-raster or image/jpeg";
  if (taken.empty()) return "the printer lists no document format it takes; it was asked for " + wanted;
  return "the printer takes " + taken + ", not " + wanted;
}

RasterChoice choose_raster(const std::vector<RasterResolution>& resolutions,
                           const std::optional<std::vector<std::string>>& types) {
  RasterChoice choice;
  int best = 0;
  for (const RasterResolution& listed : resolutions) {
    // Dots per centimetre become dots per inch before any comparison: 118 gives 299.72, rounded to
    // 300.
    const int x = listed.per_centimetre ? static_cast<int>(std::lround(listed.x * 2.54)) : listed.x;
    if (x < kLowestResolution || x > kHighestResolution) continue;
    // A best of 0 means none found yet. The comparison is strict, so on a tie the first listed
    // stays: 200 then 400 gives 200. If no entry is in range, the choice keeps its default
    // resolution.
    if (best == 0 || std::abs(x - kPreferredResolution) < std::abs(best - kPreferredResolution)) best = x;
  }
  if (best != 0) choice.resolution = best;
  // Tried in this order, and the first type the printer lists wins. With no list at all black_1 is
  // taken; with a list that holds none of them the default color_type stays.
  for (const char* type : {"black_1", "sgray_8", "srgb_8"}) {
    if (!types || std::find(types->begin(), types->end(), type) != types->end()) {
      choice.color_type = type;
      break;
    }
  }
  return choice;
}

JobOptions job_options(Document document, const Medium& medium, int columns, int copies, const JobOptions& saved) {
  JobOptions options;
  if (document == Document::Text) {
    const TextLayout text = text_layout(medium.page, medium.margins, columns);
    // This assigns the whole list, so it has to come before the options appended below.
    options = {{"cpi", text.cpi},
               {"lpi", text.lpi},
               {"page-left", base::fixed_decimals(medium.margins.left, 2)},
               {"page-right", base::fixed_decimals(medium.margins.right, 2)},
               {"page-top", base::fixed_decimals(medium.margins.top, 2)},
               {"page-bottom", base::fixed_decimals(medium.margins.bottom, 2)}};
  }
  if (document != Document::Raw) options.emplace_back("media", medium.name);
  // A count of 0 adds nothing here, which lets a saved "copies" option through in the loop below.
  if (copies > 0) options.emplace_back("copies", std::to_string(copies));
  // Saved options come last, and one whose name is already present is dropped, so the job's own
  // figures win. Two saved options of the same name also leave just the first.
  for (const auto& option : saved)
    if (!has_option(options, option.first)) options.push_back(option);
  return options;
}

Copies share_copies(int asked, const JobOptions& saved, std::optional<int> most_supported, bool job_a_page) {
  // Without a count asked for, the saved "copies" option speaks. If it is there more than once the
  // last one counts, and atoi makes 0 of a value that is no number.
  int wanted = asked;
  if (wanted <= 0) {
    for (const auto& [name, value] : saved)
      if (strcasecmp(name.c_str(), "copies") == 0) wanted = std::atoi(value.c_str());
  }
  if (wanted <= 1) return {asked, 1};
  // The count is left as asked where the destination can make that many copies itself and the job
  // is not sent a page at a time. An unknown limit counts as unable.
  if (most_supported && wanted <= *most_supported && !job_a_page) return {asked, 1};
  // Here the second figure carries the copies and the first is 1, so that they are not multiplied:
  // 5 wanted with 3 supported gives {1, 5}. The cap of 999 is also the most that the page helpers'
  // take_option accepts.
  return {1, std::min(wanted, 999)};
}

}  // namespace printer
