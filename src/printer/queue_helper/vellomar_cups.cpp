// vellomar-cups: sends one print job of vellomar to a print queue of the
// system's print service, or to a printer by its address (ipp://, ipps://),
// through libcups. The program runs it for each job that goes to a queue;
// the protocol is in queue_protocol.hpp.
//
// The job's document is what the destination prints: the bytes as they
// are for a raw queue (and for a text-only printer's queue, which is a line
// printer), plain text when asked for, and otherwise a PDF that
// vellomar-pdf makes for the destination's medium. The helper speaks IPP
// itself: one Get-Printer-Attributes and one Print-Job a job.

#include <cups/cups.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "printer/destination.hpp"
#include "printer/helper_process.hpp"
#include "printer/page_layout.hpp"
#include "queue_protocol.hpp"

namespace {

namespace protocol = printer::queue_protocol;
using base::ErrorCode;
using printer::Format;
using protocol::Record;

// How long a connection to the scheduler or the printer may take.
constexpr int kConnectTimeoutMs = 10000;
constexpr const char* kPdf = "application/pdf";

void send_status(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(protocol::kStatusDescriptor, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program went away; the job ends with its input
    done += static_cast<std::size_t>(n);
  }
}

void tell(Record record, ErrorCode error = ErrorCode::None) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(record), static_cast<unsigned char>(base::number(error))};
  send_status(bytes, sizeof bytes);
}

// A failure with the words that say more than its number.
[[noreturn]] void fail(ErrorCode error, std::string note = {}) {
  if (!note.empty()) {
    if (note.size() > protocol::kMaxNote) note.resize(protocol::kMaxNote);
    const unsigned char head[2] = {static_cast<unsigned char>(Record::Note), static_cast<unsigned char>(note.size())};
    send_status(head, sizeof head);
    send_status(note.data(), note.size());
  }
  tell(Record::Failed, error);
  std::_Exit(1);
}

// The error of the last answer from the scheduler or the printer.
ErrorCode last_error() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TIMEOUT: return protocol::kNotReady;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return protocol::kNotAllowed;
    case IPP_STATUS_ERROR_NOT_FOUND: return protocol::kNoSuchQueue;
    default: return protocol::kOtherFailure;
  }
}

[[noreturn]] void fail_with_last_error() {
  fail(last_error(), cupsLastErrorString() != nullptr ? cupsLastErrorString() : "");
}

// cupsGetNamedDest says "not found" also when no scheduler answers at all;
// the connection itself tells the two apart.
ErrorCode missing_destination_error() {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http == nullptr) return protocol::kNotReady;
  httpClose(http);
  return protocol::kNoSuchQueue;
}

bool read_exactly(void* into, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(into);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::read(STDIN_FILENO, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct Arguments {
  std::string queue;  // a queue's name, "" for the default, or a printer's address
  std::string title = "vellomar";
  std::string media;
  int width = 80;
  Format format = Format::Auto;
};

Arguments parse(int argc, char** argv) {
  static const option options[] = {
      {"text", no_argument, nullptr, 't'},        {"format", required_argument, nullptr, 'f'},
      {"media", required_argument, nullptr, 'm'}, {"width", required_argument, nullptr, 'w'},
      {"title", required_argument, nullptr, 'T'}, {nullptr, 0, nullptr, 0}};
  Arguments args;
  int option = 0;
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    switch (option) {
      case 't': args.format = Format::Text; break;
      case 'f':
        if (!printer::format_from(optarg, args.format)) fail(protocol::kOtherFailure);
        break;
      case 'm': args.media = optarg; break;
      case 'w': args.width = std::atoi(optarg); break;
      case 'T': args.title = optarg; break;
      default: fail(protocol::kOtherFailure);
    }
  }
  if (optind < argc) args.queue = argv[optind];
  return args;
}

bool is_address(const std::string& name) { return name.rfind("ipp://", 0) == 0 || name.rfind("ipps://", 0) == 0; }

std::string points_of(int hundredths_of_mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", hundredths_of_mm * 72.0 / 2540.0);
  return text;
}

// A page size in hundredths of millimetres, with its margins.
struct Medium {
  std::string name = "iso_a4_210x297mm";
  int width = 21000;
  int length = 29700;
  int left = 635, bottom = 635, right = 635, top = 635;
};

// The printer or queue a job goes to, and what it says of itself.
struct Printer {
  std::string uri;       // printer-uri
  std::string resource;  // where requests are posted
  std::string make_and_model;
  std::vector<std::string> formats;  // document-format-supported
  bool accepting = true;
  Medium medium;  // its default
};

// One job on one destination: one question about the printer, then one
// Print-Job request that carries the whole document. A job the scheduler
// has not finished receiving does not exist, so one cut short never prints.
class Job {
 public:
  explicit Job(const Arguments& args);
  // Connects and asks the destination about itself; fails when it cannot
  // take the job.
  void prepare();
  // Reads the document's frames from the program and sends the job; false
  // when the program went away before the last frame.
  bool send();

 private:
  void connect_to_address();
  void connect_to_queue();
  void ask_about_printer();
  void choose_format();
  Medium medium_asked() const;
  ipp_t* print_job_request() const;
  void begin_request(ipp_t* request, std::size_t length);  // CUPS_LENGTH_VARIABLE: chunked
  void write(const void* bytes, std::size_t size);
  void take_response();
  std::string page_document(const std::string& rows) const;
  struct TextLayout {
    std::string cpi;
    std::string lpi;
    int lines_per_page = 0;
  };
  TextLayout text_layout() const;
  void write_text_frame(const char* bytes, std::size_t size);

  const Arguments& args_;
  bool address_;
  http_t* http_ = nullptr;
  Printer printer_;
  Format format_ = Format::Raw;
  const char* mime_ = CUPS_FORMAT_RAW;
  Medium medium_;
  int lines_on_page_ = 0;  // of laid-out text
};

Job::Job(const Arguments& args) : args_(args), address_(is_address(args.queue)) {}

void Job::prepare() {
  if (address_) {
    connect_to_address();
  } else {
    connect_to_queue();
  }
  ask_about_printer();
  choose_format();
}

void Job::connect_to_address() {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, args_.queue.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    fail(protocol::kNoSuchQueue, "not a printer's address");
  // A name that leads to no address is unknown; one that does not answer
  // is not ready.
  http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
  if (addresses == nullptr) fail(protocol::kNoSuchQueue, "no such printer address");
  httpAddrFreeList(addresses);
  const http_encryption_t encryption =
      std::strcmp(scheme, "ipps") == 0 ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED;
  http_ = httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, kConnectTimeoutMs, nullptr);
  if (http_ == nullptr) fail(protocol::kNotReady, "nobody answers at the printer's address");
  printer_.uri = args_.queue;
  printer_.resource = resource;
}

void Job::connect_to_queue() {
  std::string name = args_.queue;
  if (name.empty() || name.find('/') != std::string::npos) {
    // The default destination (lpoptions, PRINTER, LPDEST, the scheduler's
    // own), or an instance of a queue: as every CUPS client finds it.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(), nullptr);
    if (dest == nullptr)
      fail(cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? missing_destination_error() : last_error(),
           cupsLastErrorString());
    name = dest->name;
  }
  http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http_ == nullptr) fail(protocol::kNotReady, "no print service answers");
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   name.c_str());
  printer_.uri = uri;
  printer_.resource = "/printers/" + name;
}

void Job::ask_about_printer() {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_.uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-make-and-model",
                                       "document-format-supported", "media-default", "media-col-default"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http_, request, printer_.resource.c_str());
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    // A scheduler that says "not found" for a queue it does not have; no
    // answer at all is a print service that is not ready.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) fail(protocol::kNoSuchQueue, cupsLastErrorString());
    fail_with_last_error();
  }
  if (ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    printer_.accepting = ippGetBoolean(accepting, 0) != 0;
  if (const char* model = ippGetString(ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT), 0, nullptr))
    printer_.make_and_model = model;
  if (ipp_attribute_t* formats = ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE)) {
    for (int i = 0; i < ippGetCount(formats); ++i) printer_.formats.emplace_back(ippGetString(formats, i, nullptr));
  }
  if (const char* media = ippGetString(ippFindAttribute(response, "media-default", IPP_TAG_ZERO), 0, nullptr)) {
    if (const auto size = printer::media_size(media)) {
      printer_.medium.name = media;
      printer_.medium.width = static_cast<int>(std::lround(size->width * 2540 / 72));
      printer_.medium.length = static_cast<int>(std::lround(size->height * 2540 / 72));
    }
  }
  if (ipp_t* col = ippGetCollection(ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION), 0)) {
    const auto margin = [col](const char* name, int& into) {
      if (ipp_attribute_t* value = ippFindAttribute(col, name, IPP_TAG_INTEGER)) into = ippGetInteger(value, 0);
    };
    margin("media-left-margin", printer_.medium.left);
    margin("media-bottom-margin", printer_.medium.bottom);
    margin("media-right-margin", printer_.medium.right);
    margin("media-top-margin", printer_.medium.top);
  }
  ippDelete(response);
  if (!printer_.accepting) fail(protocol::kNotReady, "the queue rejects jobs");
}

// Auto: a raw queue, and a text-only printer's queue (a line printer that
// would get its text laid out again), take the bytes as they are; every
// other queue, and a printer by its address, a page document.
void Job::choose_format() {
  format_ = args_.format;
  if (format_ == Format::Auto) {
    const std::string& model = printer_.make_and_model;
    const bool bytes_as_they_are =
        !address_ && (model == "Local Raw Printer" || model.find("Text-Only") != std::string::npos);
    format_ = bytes_as_they_are ? Format::Raw : Format::Pdf;
  }
  switch (format_) {
    case Format::Text: mime_ = CUPS_FORMAT_TEXT; break;
    case Format::Pdf: mime_ = kPdf; break;
    case Format::Raw:
    case Format::Auto: mime_ = address_ ? "application/octet-stream" : CUPS_FORMAT_RAW; break;
  }
  const auto takes = [this](const char* format) {
    for (const auto& taken : printer_.formats)
      if (taken == format) return true;
    return false;
  };
  if (address_ && !takes(mime_)) {
    std::string formats;
    for (const auto& taken : printer_.formats) formats += (formats.empty() ? "" : ", ") + taken;
    fail(protocol::kOtherFailure, "the printer takes " + formats + ", not " + mime_);
  }
  if (format_ == Format::Pdf || format_ == Format::Text)
    medium_ = args_.media.empty() ? printer_.medium : medium_asked();
}

// The medium the user named, with the printer's own margins.
Medium Job::medium_asked() const {
  Medium medium = printer_.medium;
  medium.name = printer::pwg_media_name(args_.media);
  const printer::PageSize size = printer::media_size(medium.name).value_or(printer::PageSize{595.28, 841.89});
  medium.width = static_cast<int>(std::lround(size.width * 2540 / 72));
  medium.length = static_cast<int>(std::lround(size.height * 2540 / 72));
  return medium;
}

ipp_t* Job::print_job_request() const {
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_.uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, args_.title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, mime_);
  int num_options = 0;
  cups_option_t* options = nullptr;
  if (format_ == Format::Text) {
    // The print service lays the text out: the characters so wide that the
    // columns fill the printable width, the lines as high as a line
    // printer's (10 characters and 6 lines an inch), the margins the
    // printer's, so that the lines a page holds are known.
    const TextLayout text = text_layout();
    num_options = cupsAddOption("cpi", text.cpi.c_str(), num_options, &options);
    num_options = cupsAddOption("lpi", text.lpi.c_str(), num_options, &options);
    num_options = cupsAddOption("page-left", points_of(medium_.left).c_str(), num_options, &options);
    num_options = cupsAddOption("page-right", points_of(medium_.right).c_str(), num_options, &options);
    num_options = cupsAddOption("page-top", points_of(medium_.top).c_str(), num_options, &options);
    num_options = cupsAddOption("page-bottom", points_of(medium_.bottom).c_str(), num_options, &options);
  }
  // The medium by name, so that the print service does not fit the page
  // onto another.
  if (format_ == Format::Pdf || format_ == Format::Text)
    num_options = cupsAddOption("media", medium_.name.c_str(), num_options, &options);
  cupsEncodeOptions2(request, num_options, options, IPP_TAG_JOB);
  cupsFreeOptions(num_options, options);
  return request;
}

void Job::begin_request(ipp_t* request, std::size_t length) {
  const http_status_t status = cupsSendRequest(http_, request, printer_.resource.c_str(), length);
  ippDelete(request);
  if (status != HTTP_STATUS_CONTINUE) {
    // The destination answered before the document, and its answer says
    // why; without an answer the connection was lost.
    ipp_t* response = cupsGetResponse(http_, printer_.resource.c_str());
    if (response == nullptr) fail(protocol::kWriteFault, "the connection was lost while the job was sent");
    ippDelete(response);
    fail_with_last_error();
  }
}

void Job::write(const void* bytes, std::size_t size) {
  if (cupsWriteRequestData(http_, static_cast<const char*>(bytes), size) != HTTP_STATUS_CONTINUE)
    fail(protocol::kWriteFault, "the connection was lost while the job was sent");
}

// The answer to Print-Job, and the job's state in it: a job the destination
// has already aborted or cancelled (a document it refused) did not print.
void Job::take_response() {
  ipp_t* response = cupsGetResponse(http_, printer_.resource.c_str());
  if (response == nullptr) fail(protocol::kWriteFault, cupsLastErrorString());
  if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    fail(cupsLastError() == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED ? protocol::kOtherFailure : last_error(),
         cupsLastErrorString());
  }
  const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
  std::string why;
  for (const char* name : {"job-printer-state-message", "job-state-message"}) {
    const char* text = ippGetString(ippFindAttribute(response, name, IPP_TAG_TEXT), 0, nullptr);
    if (why.empty() && text != nullptr) why = text;
  }
  ippDelete(response);
  if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED)
    fail(protocol::kOtherFailure, why.empty() ? "the destination did not print the job" : why);
}

// The PDF of the job's rows, on the job's medium.
std::string Job::page_document(const std::string& rows) const {
  const auto pt = [](int hundredths_of_mm) { return hundredths_of_mm * 72.0 / 2540.0; };
  const printer::PageDocument made = printer::make_page_document(
      printer::installed_helper("vellomar-pdf"), args_.width, {pt(medium_.width), pt(medium_.length)},
      {pt(medium_.left), pt(medium_.bottom), pt(medium_.right), pt(medium_.top)}, args_.title, rows);
  if (made.error != ErrorCode::None) fail(made.error, "the page document could not be made");
  return made.pdf;
}

// Laid-out text: the columns a hair wider than the printable width needs,
// for the print service wraps a line one column too long; as many lines a
// page as the print service's texttopdf counts: its printable length at the
// lines per inch asked for, cut down to whole lines (measured on A4 and
// Letter at 80 and 132 columns).
Job::TextLayout Job::text_layout() const {
  const double width = (medium_.width - medium_.left - medium_.right) / 2540.0;  // inches
  const double cpi = (args_.width + 0.05) / width;
  char cpi_text[32];
  char lpi_text[32];
  std::snprintf(cpi_text, sizeof cpi_text, "%.4f", cpi);
  std::snprintf(lpi_text, sizeof lpi_text, "%.4f", cpi * 0.6);
  const double points = (medium_.length - medium_.top - medium_.bottom) * 72.0 / 2540.0;
  return {cpi_text, lpi_text, static_cast<int>(points / 72.0 * std::atof(lpi_text))};
}

// A frame of text: a band (seven lines) or the job's closing lines. A band
// that would not fit what is left of the page starts a new one; closing
// lines that would not fit are blank lines on a page of their own, and go.
void Job::write_text_frame(const char* bytes, std::size_t size) {
  int lines = 0;
  for (std::size_t i = 0; i + 1 < size; ++i)
    if (bytes[i] == '\r' && bytes[i + 1] == '\n') ++lines;
  const int page = text_layout().lines_per_page;
  if (lines_on_page_ > 0 && lines_on_page_ + lines > page) {
    if (lines < 7) return;
    write("\f", 1);
    lines_on_page_ = 0;
  }
  write(bytes, size);
  lines_on_page_ += lines;
}

bool Job::send() {
  // A page document is made of the whole job; other documents go as their
  // frames come.
  const bool collect = format_ == Format::Pdf;
  if (!collect) begin_request(print_job_request(), CUPS_LENGTH_VARIABLE);
  std::string rows;
  std::vector<char> frame;
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, sizeof header)) return false;
    const std::uint32_t length = protocol::get_length(header);
    if (length == 0) break;
    if (length > protocol::kMaxFrame) fail(protocol::kOtherFailure);
    frame.resize(length);
    if (!read_exactly(frame.data(), length)) return false;
    if (collect) {
      rows.append(frame.data(), length);
    } else if (format_ == Format::Text) {
      write_text_frame(frame.data(), length);
    } else {
      write(frame.data(), length);
    }
  }
  if (collect) {
    const std::string document = page_document(rows);
    begin_request(print_job_request(), CUPS_LENGTH_VARIABLE);
    write(document.data(), document.size());
  }
  take_response();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The program decides when the job ends: by its input, not by a signal
  // meant for the program.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  const Arguments args = parse(argc, argv);
  Job job(args);
  job.prepare();
  tell(Record::Ready);
  // A program that goes away before the document's end leaves the request
  // unfinished: the destination never has the job.
  if (!job.send()) return 1;
  tell(Record::Done);
  return 0;
}
