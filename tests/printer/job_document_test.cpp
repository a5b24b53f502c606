// SPDX-License-Identifier: MIT
// What a queue job sends: its document, raster form, medium and options.

#include "printer/job_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer/frames.hpp"
#include "printer/page_jobs.hpp"

namespace printer {
namespace {

// Checks the choices that shape a job: the document type, raster form, medium, options and copies,
// then how data is framed and how lost pages are reported. Three builders supply the destination's
// facts: a queue is known by its model, a class also by its members' models, and a printer with an
// address by the formats it takes. The medium tests go from a listed or named paper to one with a
// page size and margins, which the options test then turns into settings for the job. Most choices
// fall back step by step, so many cases differ in one fact only.
DestinationFacts queue(std::string model) {
  DestinationFacts facts;
  facts.make_and_model = std::move(model);
  return facts;
}

// The class's own model is the same in each class case, so the differing results must come from
// the members.
DestinationFacts a_class(std::vector<std::string> members) {
  DestinationFacts facts = queue("Local Printer Class");
  facts.member_models = std::move(members);
  return facts;
}

// The model stays empty here, which leaves the formats to decide.
DestinationFacts printer_taking(std::vector<std::string> formats) {
  DestinationFacts facts;
  facts.address = true;
  facts.formats = std::move(formats);
  return facts;
}

TEST(JobDocument, EachDestinationGetsWhatItPrints) {
  const struct {
    const char* what;
    DestinationFacts facts;
    Document document;
  } cases[] = {
      {"a raw queue", queue("Local Raw Printer"), Document::Raw},
      {"a text-only printer's queue", queue("Generic Text-Only Printer"), Document::Raw},
      {"a queue with a driver", queue("HP LaserJet Series PCL 6 CUPS"), Document::Pdf},
      {"a driverless queue", queue("IPP Everywhere"), Document::Pdf},
      {"a class of raw queues", a_class({"Local Raw Printer", "Local Raw Printer"}), Document::Raw},
      {"a class of a raw and a text-only queue", a_class({"Local Raw Printer", "Generic Text-Only Printer"}),
       Document::Raw},
      {"a class with a queue with a driver", a_class({"Local Raw Printer", "IPP Everywhere"}), Document::Pdf},
      {"a class of driverless queues", a_class({"IPP Everywhere"}), Document::Pdf},
      {"a printer taking PDF", printer_taking({"image/pwg-raster", "application/pdf"}), Document::Pdf},
      {"one taking PWG raster", printer_taking({"image/jpeg", "image/pwg-raster"}), Document::PwgRaster},
      {"one taking JPEG", printer_taking({"image/jpeg", "image/urf"}), Document::JpegPages},
      {"one taking none of them", printer_taking({"image/urf"}), Document::Pdf},
  };
  // A class is raw only when each member is: one driverless member among raw ones turns it to PDF.
  // For a printer, the order of preference is PDF, PWG raster, JPEG, whatever the order of its
  // list; with none of them listed the choice is still PDF, and refused_document_words then
  // explains the refusal.
  for (const auto& c : cases) EXPECT_EQ(document_for(Format::Auto, c.facts), c.document) << c.what;
  const DestinationFacts raw = queue("Local Raw Printer");
  // A format asked for by name overrides the facts, even raw bytes to a driverless queue or PDF to
  // a raw one.
  EXPECT_EQ(document_for(Format::Raw, queue("IPP Everywhere")), Document::Raw);
  EXPECT_EQ(document_for(Format::Text, raw), Document::Text);
  EXPECT_EQ(document_for(Format::Pdf, raw), Document::Pdf);
  EXPECT_EQ(document_for(Format::Raster, raw), Document::PwgRaster);

  // The flag changes the type of raw bytes: the name CUPS uses for them with false, the general
  // one for plain bytes with true.
  EXPECT_STREQ(document_mime(Document::Raw, false), "application/vnd.cups-raw");
  EXPECT_STREQ(document_mime(Document::Raw, true), "application/octet-stream");
  EXPECT_STREQ(document_mime(Document::Text, false), "text/plain");
  EXPECT_STREQ(document_mime(Document::JpegPages, true), "image/jpeg");
  EXPECT_TRUE(is_page_document(Document::JpegPages));
  EXPECT_FALSE(is_page_document(Document::Text));
  EXPECT_EQ(page_kind(Document::PwgRaster), PageRequest::Kind::PwgRaster);
}

TEST(JobDocument, APrinterThatCannotTakeTheDocumentSaysWhatItTakes) {
  const DestinationFacts urf = printer_taking({"image/urf", "application/octet-stream"});
  // Under Auto the words name the three types that could have been chosen, not just the PDF
  // settled on. A format asked for by name is the only one named, as with text/plain below. An
  // empty string means there is nothing to refuse.
  EXPECT_EQ(refused_document_words(Format::Auto, Document::Pdf, urf),
            "the printer takes image/urf, application/octet-stream, not application/pdf, image/pwg-raster or "
            "image/jpeg");
  EXPECT_EQ(refused_document_words(Format::Text, Document::Text, urf),
            "the printer takes image/urf, application/octet-stream, not text/plain");
  EXPECT_EQ(refused_document_words(Format::Raw, Document::Raw, urf), "") << "octet-stream is raw bytes";
  EXPECT_EQ(refused_document_words(Format::Text, Document::Text, queue("x")), "") << "a queue converts";
  // An empty list counts as a refusal, with its own wording, since there are no formats to name.
  EXPECT_EQ(refused_document_words(Format::Auto, Document::Pdf, printer_taking({})),
            "the printer lists no document format it takes; it was asked for application/pdf, image/pwg-raster or "
            "image/jpeg");
}

// Nearest to 300 dpi within 72-1200 (per centimetre turned to per inch),
// and the first of black_1, sgray_8, srgb_8.
TEST(JobDocument, RasterAtTheResolutionNearest300AndTheSimplestColour) {
  // 360 is 60 away from 300, 150 is 150 away and 600 is 300 away; the order of the list does not
  // matter.
  EXPECT_EQ(choose_raster({{600}, {150}, {360}}, std::vector<std::string>{"srgb_8"}).resolution, 360);
  // Both are 60 away, so a later one must be strictly nearer to replace the one already held.
  EXPECT_EQ(choose_raster({{240}, {360}}, std::nullopt).resolution, 240) << "the first of two as near";
  // 118 times 2.54 is 299.72, rounded to 300.
  EXPECT_EQ(choose_raster({{118, true}}, std::nullopt).resolution, 300) << "118 per cm is 300 an inch";
  EXPECT_EQ(choose_raster({{60}, {2400}}, std::nullopt).resolution, 300) << "nothing that makes sense";
  // Both ends of the range are allowed: 72 is 228 away from 300, 1200 is 900 away.
  EXPECT_EQ(choose_raster({{72}, {1200}}, std::nullopt).resolution, 72);
  // The preference is the program's own: sgray_8 wins although srgb_8 is listed first.
  EXPECT_EQ(choose_raster({}, std::vector<std::string>{"srgb_8", "sgray_8"}).color_type, "sgray_8");
  EXPECT_EQ(choose_raster({}, std::vector<std::string>{"srgb_8", "black_1"}).color_type, "black_1");
  EXPECT_EQ(choose_raster({}, std::vector<std::string>{"srgb_8"}).color_type, "srgb_8");
  // A list with no known type gives sgray_8, while no list at all gives black_1 below, so an empty
  // optional and an unusable list must be kept apart.
  EXPECT_EQ(choose_raster({}, std::vector<std::string>{"adobe-rgb_16"}).color_type, "sgray_8") << "none known";
  EXPECT_EQ(choose_raster({}, std::nullopt).color_type, "black_1") << "a queue converts any";
}

TEST(JobDocument, TheMediumListedTheSavedOneOrTheDefault) {
  const Medium a4;
  // Letter with margins of 3 mm and 5 mm, in hundredths of a millimetre.
  const Medium letter = medium_from({"na_letter_8.5x11in", 21590, 27940, 300, 500, 300, 500}, a4);
  EXPECT_EQ(letter.name, "na_letter_8.5x11in");
  // 21590 hundredths times 72 / 2540 is 612 points, and 27940 gives 792. The margins of 300 and
  // 500 become about 8.50 and 14.17 points.
  EXPECT_NEAR(letter.page.width, 612, 0.01);
  EXPECT_NEAR(letter.page.height, 792, 0.01);
  EXPECT_NEAR(letter.margins.left, 300 * 72.0 / 2540, 1e-9);
  EXPECT_NEAR(letter.margins.bottom, 500 * 72.0 / 2540, 1e-9);
  // A width of 0 makes no page, so even the name is not kept.
  const Medium nonsense = medium_from({"x", 0, 27940, 0, 0, 0, 0}, a4);
  EXPECT_EQ(nonsense.name, a4.name) << "no page: the fallback";
  // The side margins add up to 22000, more than the width of 21590.
  const Medium too_wide = medium_from({"na_letter_8.5x11in", 21590, 27940, 11000, 0, 11000, 0}, a4);
  EXPECT_DOUBLE_EQ(too_wide.margins.left, a4.margins.left) << "margins that leave no room: the fallback's";

  EXPECT_EQ(medium_asked("A5", "iso_a4_210x297mm", nullptr), "A5") << "the command line wins";
  // A saved media value may carry more than the size; what follows the comma is dropped.
  EXPECT_EQ(medium_asked("", "na_legal_8.5x14in,tray-1", "Letter"), "na_legal_8.5x14in");
  EXPECT_EQ(medium_asked("", nullptr, "Letter"), "Letter");
  // Empty means that nobody asked for a medium.
  EXPECT_EQ(medium_asked("", nullptr, nullptr), "");

  const Medium b5 = unlisted_medium("iso_b5_176x250mm", PageSize{498.9, 708.66}, letter);
  EXPECT_EQ(b5.name, "iso_b5_176x250mm");
  EXPECT_DOUBLE_EQ(b5.page.width, 498.9);
  EXPECT_DOUBLE_EQ(b5.margins.left, letter.margins.left) << "the default's margins";
  // The name asked for is kept even though the size is borrowed.
  const Medium unknown = unlisted_medium("custom_x", std::nullopt, letter);
  EXPECT_EQ(unknown.name, "custom_x");
  EXPECT_DOUBLE_EQ(unknown.page.width, letter.page.width) << "no size known: the default's";
}

// With nothing asked for, the destination's own default, then the
// system's paper: never a paper the program fixes.
TEST(JobDocument, TheDefaultMediumIsTheDestinationsThenTheSystems) {
  // The system's paper is Letter while the destination's are A4 or A5, so the name in each result
  // shows where it came from.
  const NamedMedium letter_paper{"na_letter_8.5x11in", {612, 792}};
  const ListedMedium a4_listed{"iso_a4_210x297mm", 21000, 29700, 300, 300, 300, 300};
  const struct {
    const char* what;
    std::optional<ListedMedium> listed;
    std::optional<NamedMedium> named;
    const char* name;
    double width, margin;
  } cases[] = {
      {"listed, with its margins", a4_listed, std::nullopt, "iso_a4_210x297mm", 595.28, 300 * 72.0 / 2540},
      {"by its name only", std::nullopt, NamedMedium{"iso_a5_148x210mm", {419.53, 595.28}}, "iso_a5_148x210mm", 419.53,
       18},
      {"a listed one that makes no page", ListedMedium{"x", 0, 0, 0, 0, 0, 0},
       NamedMedium{"iso_a4_210x297mm", {595.28, 841.89}}, "iso_a4_210x297mm", 595.28, 18},
      {"none: the system's paper", std::nullopt, std::nullopt, "na_letter_8.5x11in", 612, 18},
      {"a name of no size: the system's paper", std::nullopt, NamedMedium{"custom_x", {0, 0}}, "na_letter_8.5x11in",
       612, 18},
  };
  // The margin shows the path as well: 300 hundredths are about 8.50 points and come from a listed
  // medium, while 18 goes with a paper known only by name or taken from the system.
  for (const auto& c : cases) {
    const Medium medium = default_medium(c.listed, c.named, letter_paper);
    EXPECT_EQ(medium.name, c.name) << c.what;
    EXPECT_NEAR(medium.page.width, c.width, 0.01) << c.what;
    EXPECT_NEAR(medium.margins.left, c.margin, 1e-6) << c.what;
  }
  // The same call with another system paper gives that paper, so Letter above was not built in.
  const Medium a4_paper = default_medium(std::nullopt, std::nullopt, {"iso_a4_210x297mm", kA4});
  EXPECT_EQ(a4_paper.name, "iso_a4_210x297mm");
  EXPECT_NEAR(a4_paper.page.height, 841.89, 0.01);
}

// Ours first, then the saved options ours do not set (in any case); the
// medium by name for all but raw bytes; text laid out on its margins.
TEST(JobDocument, TheJobsOptionsWinOverTheSavedOnes) {
  Medium letter;
  letter.name = "na_letter_8.5x11in";
  letter.page = {612, 792};
  letter.margins = {18, 18, 18, 18};
  const JobOptions saved = {{"Media", "A4"}, {"sides", "two-sided-long-edge"}, {"copies", "2"}};
  // The saved "Media" and "copies" give way to the job's own, and only "sides" is carried over,
  // after them. The comparison covers the order too.
  EXPECT_EQ(job_options(Document::Pdf, letter, 80, 3, saved),
            (JobOptions{{"media", "na_letter_8.5x11in"}, {"copies", "3"}, {"sides", "two-sided-long-edge"}}));
  // A copy count of 0 sets no option, so the saved "2" stays in force.
  EXPECT_EQ(job_options(Document::Raw, letter, 80, 0, saved), saved) << "raw bytes name no medium";
  const JobOptions text = job_options(Document::Text, letter, 80, 0, {});
  ASSERT_EQ(text.size(), 7u);
  // 80 columns over the 576 points between the margins would be exactly 10 to the inch. At 10.0062
  // they take 575.64 points and stay just inside; in the same way 63 lines at 6.0037 take about
  // 755.5 of the 756 points.
  EXPECT_EQ(text[0], (std::pair<std::string, std::string>{"cpi", "10.0062"}));
  EXPECT_EQ(text[1], (std::pair<std::string, std::string>{"lpi", "6.0037"}));
  EXPECT_EQ(text[2], (std::pair<std::string, std::string>{"page-left", "18.00"}));
  EXPECT_EQ(text[6].first, "media");
}

// Copies are the destination's where it makes that many, else the job's
// own, collated in its one document; a saved copies option counts as
// asked for.
TEST(JobDocument, CopiesAreMadeWhereThePrinterMakesNone) {
  // The cases hold references to these two, so they must outlive the table.
  const JobOptions none;
  const JobOptions saved_three = {{"Copies", "3"}};
  const struct {
    const char* what;
    int asked;
    const JobOptions& saved;
    std::optional<int> most;
    // The first is the copies option for the destination, where 0 sets none; the second is how
    // often the document repeats the job.
    int option, made_here;
  } cases[] = {
      {"none asked", 0, none, 999, 0, 1},
      {"one", 1, none, 1, 1, 1},
      {"a printer that makes them", 3, none, 999, 3, 1},
      {"as many as it makes", 5, none, 5, 5, 1},
      {"one that makes none", 3, none, 1, 1, 3},
      {"one that makes fewer", 6, none, 5, 1, 6},
      {"one that does not say", 2, none, std::nullopt, 1, 2},
      {"saved copies it makes", 0, saved_three, 999, 0, 1},
      {"saved copies it does not make", 0, saved_three, 1, 1, 3},
      {"the command line over the saved ones", 2, saved_three, 1, 1, 2},
  };
  // Copies are never split: 6 from a printer that makes at most 5 become 1 and 6, not 5 and 1.
  // When they are made here the option is an explicit 1, or a saved 3 would multiply with the 3 in
  // the document to 9. An unknown maximum is treated like a printer that makes none.
  for (const auto& c : cases) {
    const Copies copies = share_copies(c.asked, c.saved, c.most);
    EXPECT_EQ(copies.option, c.option) << c.what;
    EXPECT_EQ(copies.made_here, c.made_here) << c.what;
  }
  // The printer could make 999, but with each page a job of its own it would give 1, 1, 2, 2 and
  // not 1, 2, 1, 2.
  const Copies job_a_page = share_copies(2, none, 999, true);
  EXPECT_EQ(job_a_page.option, 1) << "a job a page: collated here, not page by page at the printer";
  EXPECT_EQ(job_a_page.made_here, 2);
}

TEST(Frames, ALengthThenTheBytes) {
  const std::string frames = framed("page one") + framed("") + framed(std::string(300, 'x'));
  // The empty frame still takes the four bytes of its length, so the total is 12 + 4 + 304 = 320.
  ASSERT_EQ(frames.size(), 4 + 8 + 4 + 4 + 300u);
  // The size is given because the bytes hold zeros, at which a plain C string would end.
  EXPECT_EQ(frames.substr(0, 4), std::string("\x08\x00\x00\x00", 4));
  // Offset 16 is past the first frame's 12 bytes and the empty one's 4. 300 is 0x12c, so 2c comes
  // first, then 01.
  EXPECT_EQ(frames.substr(16, 4), std::string("\x2c\x01\x00\x00", 4)) << "little-endian";
  // The length promises 9 bytes but only 3 follow. The literal is in two parts because the c of
  // "cut" is a hex digit and would be read into the \x00 before it.
  const std::string cut_short = frames + std::string(
                                             "\x09\x00\x00\x00"
                                             "cut",
                                             7);
  const auto split = split_frames(cut_short);
  ASSERT_EQ(split.size(), 3u) << "a frame cut short is left out";
  EXPECT_EQ(split[0], "page one");
  EXPECT_EQ(split[1], "");
  EXPECT_EQ(split[2], std::string(300, 'x'));
  unsigned char big[4];
  // Four different bytes, so that any mix-up in their order would change the number read back.
  put_frame_length(0x01020304, big);
  EXPECT_EQ(frame_length(big), 0x01020304u);
}

// A job a page that lost pages names them, and the ones that printed.
TEST(PageJobs, LostPagesAreNamedWithThoseThatPrinted) {
  // An outcome left at its defaults is a page that was not lost.
  const PageOutcome ok;
  const PageOutcome toner{true, "out of toner"};
  EXPECT_EQ(lost_pages_words({ok, ok, ok}, true), "");
  EXPECT_EQ(lost_pages_words({ok, toner, ok}, true), "page 2 of 3 did not print (out of toner); pages 1 and 3 printed");
  // With false the other pages are only said to have gone to the printer, not to have printed.
  EXPECT_EQ(lost_pages_words({ok, toner, ok}, false),
            "page 2 of 3 did not print (out of toner); pages 1 and 3 went to the printer");
  // Only the first lost page's reason is given; "jammed" is left out.
  EXPECT_EQ(lost_pages_words({toner, ok, PageOutcome{true, "jammed"}, PageOutcome{true, ""}}, true),
            "pages 1, 3 and 4 of 4 did not print (out of toner); page 2 printed");
  // With no reason there are no brackets, and with no page left over there is no second half.
  EXPECT_EQ(lost_pages_words({PageOutcome{true, ""}, PageOutcome{true, ""}}, true), "pages 1 and 2 of 2 did not print");
}

}  // namespace
}  // namespace printer
