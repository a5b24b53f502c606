// vellomar-cups: sends one print job of vellomar to a print queue of the
// system's print service, or to a printer by its address (ipp://, ipps://),
// through libcups. The program runs it for each job that goes to a queue;
// the protocol is in queue_protocol.hpp.
//
// The job's document is what the destination prints: the bytes as they
// are for a raw queue (and for a text-only printer's queue, which is a line
// printer), plain text when asked for, and otherwise a PDF that
// vellomar-pdf makes for the destination's medium.

#include <cups/cups.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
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

// One job on one destination, cancelled when it fails.
class Job {
 public:
  explicit Job(const Arguments& args);
  // Creates the job and starts its one document.
  void start();
  // Reads the document's frames from the program and sends the document;
  // false when the program went away before the last frame.
  bool send_document();
  // Finishes the document, and fails when the destination has already
  // refused, aborted or cancelled the job.
  void finish();
  // A half-sent job must not come out of the printer later.
  void cancel();

 private:
  void find_destination();
  void choose_format();
  void choose_medium();
  bool takes(const char* format);
  [[noreturn]] void cancel_and_fail(ErrorCode error, std::string note = {});
  void write(const void* bytes, std::size_t size);
  std::string page_document(const std::string& rows);
  void check_job_state();

  const Arguments& args_;
  bool address_ = false;    // a printer by its address, not a queue
  http_t* http_ = nullptr;  // CUPS_HTTP_DEFAULT (the scheduler) for a queue
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;  // what the destination supports, when asked
  const char* mime_ = CUPS_FORMAT_RAW;
  int num_options_ = 0;
  cups_option_t* options_ = nullptr;
  cups_size_t size_{};  // a page document's medium
  int id_ = 0;
};

Job::Job(const Arguments& args) : args_(args), address_(is_address(args.queue)) {
  find_destination();
  choose_format();
}

// True when the address's host name leads to no address at all.
bool host_is_unknown(const std::string& uri) {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return true;
  http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
  if (addresses == nullptr) return true;
  httpAddrFreeList(addresses);
  return false;
}

void Job::find_destination() {
  if (address_) {
    dest_ = cupsGetDestWithURI(nullptr, args_.queue.c_str());
    if (dest_ == nullptr || host_is_unknown(args_.queue)) fail(protocol::kNoSuchQueue, "no such printer address");
    http_ = cupsConnectDest(dest_, CUPS_DEST_FLAGS_DEVICE, kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr);
    if (http_ == nullptr) fail(protocol::kNotReady, cupsLastErrorString());  // nobody answers
    return;
  }
  dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, args_.queue.empty() ? nullptr : args_.queue.c_str(), nullptr);
  if (dest_ == nullptr)
    fail(cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? missing_destination_error() : last_error());
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest_->num_options, dest_->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) fail(protocol::kNotReady, "the queue rejects jobs");
}

bool Job::takes(const char* format) {
  return cupsCheckDestSupported(http_, dest_, info_, "document-format", format) != 0;
}

// Auto: a raw queue, and a text-only printer's queue (a line printer that
// would get its text laid out again), take the bytes as they are; every
// other queue, and a printer by its address, a page document.
void Job::choose_format() {
  Format format = args_.format;
  if (format == Format::Auto) {
    const char* model = cupsGetOption("printer-make-and-model", dest_->num_options, dest_->options);
    const std::string make_and_model = model != nullptr ? model : "";
    const bool bytes_as_they_are =
        !address_ && (make_and_model == "Local Raw Printer" || make_and_model.find("Text-Only") != std::string::npos);
    format = bytes_as_they_are ? Format::Raw : Format::Pdf;
  }
  switch (format) {
    case Format::Text:
      mime_ = CUPS_FORMAT_TEXT;
      // The print service lays the text out; 132 columns need condensed print.
      num_options_ = cupsAddOption("cpi", args_.width > 80 ? "17" : "10", num_options_, &options_);
      num_options_ = cupsAddOption("lpi", args_.width > 80 ? "8" : "6", num_options_, &options_);
      break;
    case Format::Pdf: mime_ = kPdf; break;
    case Format::Raw:
    case Format::Auto: mime_ = address_ ? CUPS_FORMAT_AUTO : CUPS_FORMAT_RAW; break;
  }
  // What a printer by its address takes, and a page document's medium,
  // come from the destination's description.
  if (address_ || mime_ == kPdf) {
    info_ = cupsCopyDestInfo(http_, dest_);
    if (info_ == nullptr) fail_with_last_error();
  }
  if (mime_ == kPdf) choose_medium();
  if (address_ && mime_ == kPdf && !takes(kPdf)) {
    std::string formats;
    if (ipp_attribute_t* supported = cupsFindDestSupported(http_, dest_, info_, "document-format")) {
      for (int i = 0; i < ippGetCount(supported); ++i)
        formats += (i > 0 ? ", " : "") + std::string(ippGetString(supported, i, nullptr));
    }
    fail(protocol::kOtherFailure, "the printer takes " + formats + ", not application/pdf");
  }
}

void Job::cancel() {
  if (id_ > 0) cupsCancelDestJob(http_, dest_, id_);
}

void Job::cancel_and_fail(ErrorCode error, std::string note) {
  cancel();
  fail(error, std::move(note));
}

void Job::start() {
  const char* title = args_.title.c_str();
  if (info_ == nullptr) {
    // A queue that takes the bytes: the scheduler's own operations, as lp
    // uses them, with no question about the queue's description first.
    id_ = cupsCreateJob(CUPS_HTTP_DEFAULT, dest_->name, title, num_options_, options_);
    if (id_ <= 0) fail_with_last_error();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest_->name, id_, title, mime_, 1) != HTTP_STATUS_CONTINUE)
      cancel_and_fail(last_error(), cupsLastErrorString());
    return;
  }
  if (cupsCreateDestJob(http_, dest_, info_, &id_, title, num_options_, options_) > IPP_STATUS_OK_EVENTS_COMPLETE)
    fail_with_last_error();
  if (cupsStartDestDocument(http_, dest_, info_, id_, title, mime_, num_options_, options_, 1) != HTTP_STATUS_CONTINUE)
    cancel_and_fail(last_error(), cupsLastErrorString());
}

void Job::write(const void* bytes, std::size_t size) {
  if (cupsWriteRequestData(http_, static_cast<const char*>(bytes), size) != HTTP_STATUS_CONTINUE)
    cancel_and_fail(protocol::kWriteFault);
}

// The destination's default medium, or the one asked for, with the
// printer's own margins; the job asks for it by name, so that the print
// service does not fit the page onto another.
void Job::choose_medium() {
  const std::string asked = args_.media.empty() ? std::string() : printer::pwg_media_name(args_.media);
  const bool known = !asked.empty() ? cupsGetDestMediaByName(http_, dest_, info_, asked.c_str(), 0, &size_) != 0
                                    : cupsGetDestMediaDefault(http_, dest_, info_, 0, &size_) != 0;
  if (!known) {
    // A medium the destination does not list: its size as the program
    // knows it, with a quarter inch all round.
    const std::string name = asked.empty() ? printer::pwg_media_name(printer::default_media()) : asked;
    const printer::PageSize page = printer::media_size(name).value_or(printer::PageSize{595.28, 841.89});
    size_ = {};
    std::snprintf(size_.media, sizeof size_.media, "%s", name.c_str());
    size_.width = static_cast<int>(page.width * 2540 / 72 + 0.5);
    size_.length = static_cast<int>(page.height * 2540 / 72 + 0.5);
    size_.left = size_.right = size_.top = size_.bottom = 635;
  }
  num_options_ = cupsAddOption("media", size_.media, num_options_, &options_);
}

// The PDF of the job's rows, on the job's medium.
std::string Job::page_document(const std::string& rows) {
  const cups_size_t& size = size_;
  const printer::HelperRun made =
      printer::run_helper(printer::installed_helper("vellomar-pdf"),
                          {"vellomar-pdf", "--width=" + std::to_string(args_.width),
                           "--page=" + points_of(size.width) + "," + points_of(size.length),
                           "--margins=" + points_of(size.left) + "," + points_of(size.bottom) + "," +
                               points_of(size.right) + "," + points_of(size.top),
                           "--title=" + args_.title},
                          rows);
  if (made.status != 0) cancel_and_fail(made.status > 0 ? base::error_code(made.status) : protocol::kOtherFailure);
  return made.output;
}

bool Job::send_document() {
  const bool collect = mime_ == kPdf;
  std::string rows;
  std::vector<char> frame;
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, sizeof header)) return false;
    const std::uint32_t length = protocol::get_length(header);
    if (length == 0) break;
    if (length > protocol::kMaxFrame) cancel_and_fail(protocol::kOtherFailure);
    frame.resize(length);
    if (!read_exactly(frame.data(), length)) return false;
    if (collect) {
      rows.append(frame.data(), length);
    } else {
      write(frame.data(), length);
    }
  }
  if (collect) {
    const std::string document = page_document(rows);
    write(document.data(), document.size());
  }
  return true;
}

// What the destination says of the job once it has it all: a job it has
// already aborted or cancelled (a document it refused) did not print.
void Job::check_job_state() {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const char* uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
  if (uri == nullptr) uri = cupsGetOption("device-uri", dest_->num_options, dest_->options);
  if (uri == nullptr) return;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  const char* wanted[] = {"job-state", "job-state-message", "job-printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http_, request, address_ ? "/ipp/print" : "/");
  const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
  std::string why;
  for (const char* name : {"job-printer-state-message", "job-state-message"}) {
    if (const char* text = ippGetString(ippFindAttribute(response, name, IPP_TAG_TEXT), 0, nullptr); text && *text) {
      why = text;
      break;
    }
  }
  ippDelete(response);
  if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED)
    fail(protocol::kOtherFailure, why.empty() ? "the destination did not print the job" : why);
}

void Job::finish() {
  const ipp_status_t status = info_ != nullptr ? cupsFinishDestDocument(http_, dest_, info_)
                                               : cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_->name);
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE) cancel_and_fail(protocol::kWriteFault, cupsLastErrorString());
  check_job_state();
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
  job.start();
  tell(Record::Ready);
  if (!job.send_document()) {
    // The program went away before the document was finished.
    job.cancel();
    return 1;
  }
  job.finish();
  tell(Record::Done);
  return 0;
}
