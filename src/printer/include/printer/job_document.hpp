// SPDX-License-Identifier: MIT
#pragma once
// What a queue job sends its destination: which document (the bytes as
// they are, text, a PDF, raster pages), in which raster form, and with
// which job options. The print-queue helper asks libcups what the
// destination is and takes; these decide what the job is.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printer/destination.hpp"
#include "printer/helper_process.hpp"
#include "printer/job_medium.hpp"

namespace printer {

enum class Document { Raw, Text, Pdf, PwgRaster, JpegPages };

// What the job knows of its destination when it chooses.
struct DestinationFacts {
  bool address = false;        // a printer by its address, not a queue
  std::string make_and_model;  // a queue's printer-make-and-model
  // A class's members' printer-make-and-model, one for each; none for a
  // queue that is not a class.
  std::vector<std::string> member_models;
  // The MIME types a printer by its address takes (document-format-supported).
  std::vector<std::string> formats;
  bool takes(std::string_view mime) const;
};

// The document a format asks for. Auto: a raw queue, and a text-only
// printer's queue (a line printer that would get its text laid out
// again), take the bytes as they are, and so does a class whose members
// all do; every other queue a PDF, which the
// print service converts for its printer. A printer by its address
// converts nothing: it gets a PDF where it takes one, else PWG raster
// pages (which IPP Everywhere asks of every printer), else JPEG pages.
Document document_for(Format format, const DestinationFacts& facts);

// The document's MIME type; raw bytes go to a printer by its address as
// application/octet-stream.
const char* document_mime(Document document, bool address);

// A document made of the whole job's rows once they are all in (a PDF,
// raster pages); the others go as their frames come.
bool is_page_document(Document document);
// The page helper's kind for a page document.
PageRequest::Kind page_kind(Document document);

// Why a printer by its address cannot take the document, in words ("the
// printer takes image/urf, not application/pdf"); "" when it takes it, and
// for a queue, which converts what it is given.
std::string refused_document_words(Format format, Document document, const DestinationFacts& facts);

// A resolution a printer lists for PWG raster.
struct RasterResolution {
  int x = 0;
  bool per_centimetre = false;  // else dots an inch
};
struct RasterChoice {
  int resolution = 300;  // dots an inch
  std::string color_type = "sgray_8";
};
// The resolution nearest to 300 dpi of those the printer lists between 72
// and 1200 dpi, and the first of black_1, sgray_8 and srgb_8 it takes;
// `types` is nothing when it lists none (a queue: the print service
// converts what it is given).
RasterChoice choose_raster(const std::vector<RasterResolution>& resolutions,
                           const std::optional<std::vector<std::string>>& types);

// Job options, by name and value.
using JobOptions = std::vector<std::pair<std::string, std::string>>;
// The job's options: ours, then the destination's saved ones that ours do
// not set, as lp merges them. Text is laid out (text_layout) on the
// medium's printable width with its margins; every document but raw bytes
// names its medium, so that the print service does not fit the page onto
// another; copies 0 leaves them to the saved options.
JobOptions job_options(Document document, const Medium& medium, int columns, int copies, const JobOptions& saved);

// Who makes a job's copies.
struct Copies {
  int option = 0;     // the job's copies option; 0 leaves it to the saved options
  int made_here = 1;  // the copies the job's document holds, each whole before the next
};
// The copies asked for (`asked`, 0 when the command line does not say:
// then the saved options' copies, else one) are the destination's to make
// where it says it makes that many (copies-supported up to
// `most_supported`); else the job makes them itself, collated, and asks
// for one copy of its document. A destination that does not say how many
// it makes gets them made, and so does a job of a job a page
// (`job_a_page`), whose copies would otherwise come page by page.
Copies share_copies(int asked, const JobOptions& saved, std::optional<int> most_supported, bool job_a_page = false);

}  // namespace printer
