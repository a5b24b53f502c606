// SPDX-License-Identifier: MIT
// vellomar-cups: sends one print job of vellomar to a destination of the
// system's print service, or to a printer by its address (ipp://, ipps://),
// through libcups's destination API, as lp does. The program runs it for
// each job that goes to a queue; the protocol is in queue_protocol.hpp.
//
// The job's document is what the destination prints: the bytes as they
// are for a raw queue (and for a text-only printer's queue, which is a line
// printer), plain text when asked for, and otherwise a PDF that
// vellomar-pdf makes for the job's medium.

#include <cups/cups.h>
#include <getopt.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/posix_io.hpp"
#include "base/text.hpp"
#include "printer/destination.hpp"
#include "printer/helper_process.hpp"
#include "printer/page_layout.hpp"
#include "printer/printer_state.hpp"
#include "queue_protocol.hpp"

namespace {

namespace protocol = printer::queue_protocol;
using base::ErrorCode;
using printer::Format;
using protocol::Record;
using Clock = std::chrono::steady_clock;

// How long a connection to the scheduler or the printer may take.
constexpr int kConnectTimeoutMs = 10000;
// The longest pause between two tries of a busy destination.
constexpr int kLongestBusyPauseSeconds = 30;
constexpr const char* kPdf = "application/pdf";
constexpr const char* kPwgRaster = "image/pwg-raster";
constexpr const char* kJpeg = "image/jpeg";
// Raster pages are drawn at the resolution nearest to this that the
// printer takes; a resolution it lists outside the range is no resolution.
constexpr int kPreferredResolution = 300;
constexpr int kLowestResolution = 72;
constexpr int kHighestResolution = 1200;
using printer::points_from_hundredths;

// ---- What the helper tells the program -----------------------------------

void send_status(std::string_view bytes) {
  // The program that went away learns nothing more; the job ends with its
  // input.
  base::write_all(protocol::kStatusDescriptor, bytes);
}

void send_record(Record record, ErrorCode error = ErrorCode::None) {
  const char bytes[2] = {static_cast<char>(record), static_cast<char>(base::number(error))};
  send_status({bytes, sizeof bytes});
}

// Words that belong to the record sent next.
void send_note(std::string note) {
  if (note.empty()) return;
  if (note.size() > protocol::kMaxNote) note.resize(protocol::kMaxNote);
  const char head[2] = {static_cast<char>(Record::Note), static_cast<char>(note.size())};
  send_status({head, sizeof head});
  send_status(note);
}

// ---- What the program sends the helper -----------------------------------

enum class Frame { Read, Finish, Ended };

// One frame from the program: its bytes, Finish for the frame of length 0,
// Ended when the input ended first (the program died or gave up).
Frame read_frame(std::string& into) {
  unsigned char header[4];
  if (!base::read_exactly(STDIN_FILENO, header, sizeof header)) return Frame::Ended;
  const std::uint32_t length = protocol::get_length(header);
  if (length == 0) return Frame::Finish;
  if (length > protocol::kMaxFrame) return Frame::Ended;
  into.resize(length);
  return base::read_exactly(STDIN_FILENO, into.data(), length) ? Frame::Read : Frame::Ended;
}

// Waits up to `seconds` for the program to end our input, as it does when
// the user gives up; before the job is ready it sends nothing else unasked.
bool program_gave_up_within(int seconds) {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int ready = ::poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// ---- The command line ------------------------------------------------------

struct Arguments {
  std::string destination;  // a name, "" for the default, or a printer's address
  std::string title = "vellomar";
  std::string media;
  int width = 80;
  int copies = 0;  // 0: as the destination's saved options say
  int busy_limit_seconds = protocol::kDefaultBusyLimitSeconds;
  bool follow = false;  // --wait: until the job is printed
  Format format = Format::Auto;
};

[[noreturn]] void fail(ErrorCode error, std::string note = {}) {
  send_note(std::move(note));
  send_record(Record::Failed, error);
  std::_Exit(1);
}

int number_argument(const char* text, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) fail(protocol::kOtherFailure, "bad helper argument");
  return static_cast<int>(value);
}

Arguments parse(int argc, char** argv) {
  static const option options[] = {
      {"format", required_argument, nullptr, 'f'}, {"media", required_argument, nullptr, 'm'},
      {"width", required_argument, nullptr, 'w'},  {"title", required_argument, nullptr, 'T'},
      {"copies", required_argument, nullptr, 'n'}, {"busy-limit", required_argument, nullptr, 'b'},
      {"wait", no_argument, nullptr, 'W'},         {nullptr, 0, nullptr, 0}};
  Arguments args;
  int option = 0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs once, at start, with one thread
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    switch (option) {
      case 'f':
        if (!printer::format_from(optarg, args.format)) fail(protocol::kOtherFailure, "bad helper argument");
        break;
      case 'm': args.media = optarg; break;
      case 'w': args.width = number_argument(optarg, 80, 132); break;
      case 'T': args.title = optarg; break;
      case 'n': args.copies = number_argument(optarg, 1, 999); break;
      case 'b': args.busy_limit_seconds = number_argument(optarg, 0, 86400); break;
      case 'W': args.follow = true; break;
      default: fail(protocol::kOtherFailure, "bad helper argument");
    }
  }
  if (optind < argc) args.destination = argv[optind];
  return args;
}

// ---- Passwords ---------------------------------------------------------------

// The destination asks for a password through libcups; the program asks
// the user (on its screen, or on the terminal) and answers with one frame.
// A password is kept only as long as libcups needs it to answer, and never
// written anywhere but to the destination.
struct PasswordAsking {
  bool allowed = true;  // until the document goes: then the input is the document's
  int asked = 0;
  bool program_gone = false;
  std::string answer;
};
PasswordAsking password_asking;

constexpr int kPasswordTries = 3;

void forget_password() { base::wipe(password_asking.answer); }

const char* ask_program_for_password(const char* prompt, http_t* /*http*/, const char* /*method*/,
                                     const char* /*resource*/, void* /*data*/) {
  PasswordAsking& asking = password_asking;
  forget_password();
  if (!asking.allowed || asking.program_gone || asking.asked >= kPasswordTries) return nullptr;
  ++asking.asked;
  send_note(prompt != nullptr ? prompt : "Password? ");
  send_record(Record::Password);
  std::string frame;
  if (read_frame(frame) != Frame::Read) {
    asking.program_gone = true;
    return nullptr;
  }
  if (!frame.empty() && frame[0] == protocol::kPasswordGiven) asking.answer.assign(frame, 1);
  base::wipe(frame);
  return asking.answer.empty() ? nullptr : asking.answer.c_str();
}

// ---- Errors ------------------------------------------------------------------

ErrorCode error_of(ipp_status_t status) {
  switch (status) {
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

std::string last_words() {
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED && password_asking.asked > 0 &&
      password_asking.answer.empty())
    return "no password was given";
  return cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
}

bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

bool is_address(const std::string& name) { return name.rfind("ipp://", 0) == 0 || name.rfind("ipps://", 0) == 0; }

// A DNS-SD service's address: "ipp://Study%20Printer._ipp._tcp.local/".
bool is_service_address(const std::string& uri) { return uri.find("._tcp") != std::string::npos; }

// ---- The job -------------------------------------------------------------------

// The medium of a page document: its name, its size and the margins the
// destination gives for it, in points.
struct Medium {
  std::string name = "iso_a4_210x297mm";
  printer::PageSize page = printer::kA4;
  printer::Margins margins = printer::default_margins();
};

// The medium as libcups gives it, where its numbers make a page; else the
// fallback's size, and the fallback's margins where the given ones do not
// fit.
Medium medium_from(const cups_size_t& size, const Medium& fallback) {
  const printer::PageSize page{points_from_hundredths(size.width), points_from_hundredths(size.length)};
  if (!printer::sane_page_size(page)) return fallback;
  const printer::Margins given{points_from_hundredths(size.left), points_from_hundredths(size.bottom),
                               points_from_hundredths(size.right), points_from_hundredths(size.top)};
  const printer::Margins kept = printer::margins_that_fit(page, given);
  const bool given_fit =
      kept.left == given.left && kept.right == given.right && kept.top == given.top && kept.bottom == given.bottom;
  return {size.media, page, given_fit ? given : printer::margins_that_fit(page, fallback.margins)};
}

// The medium by any name libcups knows: PWG ("iso_a4_210x297mm"), IPP
// legacy ("a4", "na-letter") or PPD ("Letter", "A4").
const pwg_media_t* known_medium(const std::string& name) {
  if (const pwg_media_t* pwg = pwgMediaForPWG(name.c_str())) return pwg;
  if (const pwg_media_t* legacy = pwgMediaForLegacy(name.c_str())) return legacy;
  return pwgMediaForPPD(name.c_str());
}

// What a job's document is.
enum class Document { Raw, Text, Pdf, PwgRaster, JpegPages };

// The job's state in an answer about it, which the answer is freed of: a
// job the destination aborted or cancelled did not print, and fails the
// helper in the destination's words.
int fail_if_not_printed(ipp_t* response) {
  const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
  std::string why;
  for (const char* name : {"job-printer-state-message", "job-state-message"}) {
    const char* text = ippGetString(ippFindAttribute(response, name, IPP_TAG_TEXT), 0, nullptr);
    if (why.empty() && text != nullptr) why = text;
  }
  ippDelete(response);
  if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED)
    fail(protocol::kOtherFailure, why.empty() ? "the destination did not print the job" : why);
  return state;
}

// One job on one destination, as lp sends it: the destination found, its
// description copied, a job created, its one document sent and finished.
class Job {
 public:
  explicit Job(const Arguments& args) : args_(args), address_(is_address(args.destination)) {}
  ~Job() {
    cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Finds the destination, asks it about itself and creates the job; fails
  // when it cannot take one. A program that gives up meanwhile ends it.
  void prepare();
  // Reads the document's frames from the program and sends them. A
  // program that goes away before the last frame ends the helper, and
  // the job is cancelled.
  void send_document();

 private:
  void find_named_destination();
  void find_printer_by_address();
  void copy_destination_info();
  void check_accepting();
  // The printer's state: told to the user when it says the printer cannot
  // print now.
  void tell_printer_state();
  printer::PrinterState ask_printer_state();
  void report_state(const printer::PrinterState& state);
  bool takes(const char* mime) const;
  Document automatic_document() const;
  void choose_format();
  void choose_raster();
  bool is_page_document() const;
  Medium destination_medium() const;
  Medium medium_named(const std::string& name, const Medium& fallback) const;
  int job_options(cups_option_t** options) const;
  void create_job();
  bool wait_while_busy(int& pause, int& previous_pause, Clock::time_point give_up_at);
  bool answered_busy(ipp_status_t status) const;
  [[noreturn]] void fail_job(ErrorCode error, const std::string& note);
  [[noreturn]] void end_cut_short();
  void cancel_job();
  void start_document(bool last);
  void write_to_destination(const void* bytes, std::size_t size);
  // The answer to a document; the last one's first says that the whole
  // job went.
  void finish_document(bool last);
  std::string page_document(const std::string& rows);
  void send_page_document(const std::string& rows);

 public:
  // With --wait: asks after the job each second until it is printed, and
  // tells of new printer states meanwhile; the destination's words when it
  // was aborted or cancelled. Ends the helper, not the job, when the program
  // stops waiting.
  void follow();

 private:
  ipp_t* ask(ipp_t* request);
  std::string printer_uri() const;
  struct TextLayout {
    std::string cpi;
    std::string lpi;
    int lines_per_page = 0;
  };
  TextLayout text_layout() const;
  void write_text_frame(const std::string& frame);

  const Arguments& args_;
  const bool address_;
  cups_dest_t* dest_ = nullptr;
  // The connection for a printer by its address; CUPS_HTTP_DEFAULT (the
  // scheduler libcups is set up for) for every named destination.
  http_t* http_ = CUPS_HTTP_DEFAULT;
  std::string resource_;  // where the destination takes its requests
  cups_dinfo_t* info_ = nullptr;
  int job_id_ = 0;
  Document document_ = Document::Raw;
  const char* mime_ = CUPS_FORMAT_RAW;
  int resolution_ = kPreferredResolution;  // of PWG raster
  const char* color_type_ = "sgray_8";
  std::string state_told_;  // the words of the printer's state last told
  Medium medium_;
  int lines_on_page_ = 0;  // of laid-out text
};

void Job::prepare() {
  if (address_) {
    find_printer_by_address();
  } else {
    find_named_destination();
  }
  copy_destination_info();
  check_accepting();
  tell_printer_state();
  choose_format();
  create_job();
  // A page document is made of the whole job, once its frames are in; the
  // other documents go as they come.
  if (!is_page_document()) start_document(true);
  forget_password();
  password_asking.allowed = false;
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

// A queue, a class, an instance ("NAME/INSTANCE") or the default, with the
// user's saved options (lpoptions); a printer that DNS-SD found with no
// queue yet is found too, and the print service makes its temporary queue
// when its description is asked for.
void Job::find_named_destination() {
  std::string name = args_.destination;
  std::string instance;
  if (const auto slash = name.find('/'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name.resize(slash);
  }
  dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                           instance.empty() ? nullptr : instance.c_str());
  if (dest_ == nullptr) {
    const bool not_found = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    if (!not_found) fail(error_of(cupsLastError()), last_words());
    const ErrorCode error = missing_destination_error();
    fail(error, error == protocol::kNotReady ? "no print service answers" : last_words());
  }
}

int keep_waiting(http_t* /*http*/, void* /*data*/) { return 1; }

// A connection that waits for the printer as long as it lives: keepalive
// probes find a printer that went away, where a fixed time-out would call
// a job the printer still prints a failure.
void keep_alive(http_t* http) {
  httpSetTimeout(http, 30.0, keep_waiting, nullptr);
  const int fd = httpGetFd(http);
  const int on = 1;
  const int idle = 30;
  const int interval = 10;
  const int count = 3;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

// Whether a connection got as far as connecting: past that, its name was
// known.
int note_progress(void* data, unsigned flags, cups_dest_t* /*dest*/) {
  if ((flags & CUPS_DEST_FLAGS_CONNECTING) != 0) *static_cast<bool*>(data) = true;
  return 1;
}

// A printer by its address, reached directly, not through a queue. A DNS-SD
// service address is resolved first.
void Job::find_printer_by_address() {
  const std::string& uri = args_.destination;
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    fail(protocol::kNoSuchQueue, "not a printer's address");
  const bool service = is_service_address(uri);
  if (!service) {
    // A name that leads to no address is unknown; one that does not answer
    // is not ready.
    http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
    if (addresses == nullptr) fail(protocol::kNoSuchQueue, "no such printer address");
    httpAddrFreeList(addresses);
  }
  dest_ = cupsGetDestWithURI(nullptr, uri.c_str());
  if (dest_ == nullptr) fail(protocol::kNoSuchQueue, "not a printer's address");
  bool reached_connect = false;
  char where[1024] = "";
  http_ = cupsConnectDest(dest_, CUPS_DEST_FLAGS_DEVICE, kConnectTimeoutMs, nullptr, where, sizeof where, note_progress,
                          &reached_connect);
  if (http_ == nullptr) {
    if (service && !reached_connect) fail(protocol::kNoSuchQueue, "no printer of that name on the network");
    fail(protocol::kNotReady, "nobody answers at the printer's address");
  }
  resource_ = where;
  keep_alive(http_);
}

void Job::copy_destination_info() {
  info_ = cupsCopyDestInfo(http_, dest_);
  if (info_ == nullptr) {
    const ipp_status_t status = cupsLastError();
    if (password_asking.program_gone) std::_Exit(1);
    if (!address_ && status == IPP_STATUS_ERROR_NOT_FOUND) fail(missing_destination_error(), last_words());
    fail(error_of(status), last_words());
  }
  if (address_) return;
  // Where the scheduler takes the queue's requests; known once a temporary
  // queue exists.
  const char* uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024] = "/";
  int port = 0;
  if (uri != nullptr)
    httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                    resource, sizeof resource);
  resource_ = resource;
}

void Job::check_accepting() {
  // What the print service said of a queue when it was found.
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest_->num_options, dest_->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) fail(protocol::kNotReady, "the queue rejects jobs");
}

// The printer's address for requests about it and its jobs.
std::string Job::printer_uri() const {
  const char* uri =
      cupsGetOption(address_ ? "device-uri" : "printer-uri-supported", dest_->num_options, dest_->options);
  return uri != nullptr ? uri : args_.destination;
}

// One request on the job's connection; the answer, or nullptr.
ipp_t* Job::ask(ipp_t* request) {
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri().c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());
  if (response != nullptr && failed(cupsLastError())) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}

printer::PrinterState Job::ask_printer_state() {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const wanted[] = {"printer-state", "printer-state-reasons", "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  printer::PrinterState state;
  ipp_t* response = ask(request);
  if (response == nullptr) return state;
  state.stopped = ippGetInteger(ippFindAttribute(response, "printer-state", IPP_TAG_ENUM), 0) == IPP_PSTATE_STOPPED;
  if (ipp_attribute_t* reasons = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
    for (int i = 0; i < ippGetCount(reasons); ++i) state.reasons.emplace_back(ippGetString(reasons, i, nullptr));
  if (const char* message = ippGetString(ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT), 0, nullptr))
    state.message = message;
  ippDelete(response);
  return state;
}

void Job::report_state(const printer::PrinterState& state) {
  const std::string words = printer::printer_state_words(state, !address_);
  if (words.empty() || words == state_told_) return;
  state_told_ = words;
  send_note(words);
  send_record(Record::Notice);
}

// A queue's state came with it (cupsGetNamedDest); only one that is stopped
// or has reasons is asked again, for the words of its message. A printer by
// its address is asked.
void Job::tell_printer_state() {
  if (!address_) {
    const char* state = cupsGetOption("printer-state", dest_->num_options, dest_->options);
    const char* reasons = cupsGetOption("printer-state-reasons", dest_->num_options, dest_->options);
    const bool stopped = state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED;
    printer::PrinterState known;
    if (reasons != nullptr) known.reasons = printer::state_reasons(reasons);
    if (!stopped && printer::printer_state_words(known, true).empty()) return;
  }
  report_state(ask_printer_state());
}

void Job::follow() {
  if (!args_.follow || job_id_ <= 0) return;
  send_record(Record::Following);
  for (;;) {
    // At most once a second; the program that stops waiting ends the
    // helper, and the job goes on.
    if (program_gave_up_within(1)) std::_Exit(0);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id_);
    static const char* const wanted[] = {"job-state", "job-state-message", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    ipp_t* response = ask(request);
    if (response == nullptr)
      fail(protocol::kWriteFault, "the destination no longer answers about the job: " + last_words());
    const int state = fail_if_not_printed(response);
    if (state == IPP_JSTATE_COMPLETED) return;
    report_state(ask_printer_state());
  }
}

// What the destination takes, by its MIME type.
bool Job::takes(const char* mime) const {
  return ippContainsString(cupsFindDestSupported(http_, dest_, info_, "document-format"), mime) != 0;
}

// Auto: a raw queue, and a text-only printer's queue (a line printer that
// would get its text laid out again), take the bytes as they are; every
// other queue a PDF, which the print service converts for its printer. A
// printer by its address converts nothing: it gets a PDF where it takes
// one, else PWG raster pages (which IPP Everywhere asks of every printer),
// else JPEG pages.
Document Job::automatic_document() const {
  if (!address_) {
    const char* found = cupsGetOption("printer-make-and-model", dest_->num_options, dest_->options);
    const std::string model = found != nullptr ? found : "";
    const bool bytes_as_they_are = model == "Local Raw Printer" || model.find("Text-Only") != std::string::npos;
    return bytes_as_they_are ? Document::Raw : Document::Pdf;
  }
  if (takes(kPwgRaster) && !takes(kPdf)) return Document::PwgRaster;
  if (takes(kJpeg) && !takes(kPdf)) return Document::JpegPages;
  return Document::Pdf;
}

void Job::choose_format() {
  switch (args_.format) {
    case Format::Auto: document_ = automatic_document(); break;
    case Format::Raw: document_ = Document::Raw; break;
    case Format::Text: document_ = Document::Text; break;
    case Format::Pdf: document_ = Document::Pdf; break;
    case Format::Raster: document_ = Document::PwgRaster; break;
  }
  switch (document_) {
    case Document::Raw: mime_ = address_ ? "application/octet-stream" : CUPS_FORMAT_RAW; break;
    case Document::Text: mime_ = CUPS_FORMAT_TEXT; break;
    case Document::Pdf: mime_ = kPdf; break;
    case Document::PwgRaster: mime_ = kPwgRaster; break;
    case Document::JpegPages: mime_ = kJpeg; break;
  }
  if (address_ && !takes(mime_)) {
    ipp_attribute_t* formats = cupsFindDestSupported(http_, dest_, info_, "document-format");
    std::string taken;
    for (int i = 0; i < ippGetCount(formats); ++i)
      taken += (taken.empty() ? "" : ", ") + std::string(ippGetString(formats, i, nullptr));
    const bool chosen = args_.format != Format::Auto;
    fail(protocol::kOtherFailure, "the printer takes " + taken + ", not " +
                                      (chosen ? mime_ : "application/pdf, image/pwg-raster or image/jpeg"));
  }
  if (document_ != Document::Raw) medium_ = destination_medium();
  if (document_ == Document::PwgRaster) choose_raster();
}

// The resolution nearest to 300 dpi of those the printer lists for PWG
// raster, and the first of black_1, sgray_8 and srgb_8 that it takes. A
// queue lists none: the print service converts what it is given.
void Job::choose_raster() {
  if (ipp_attribute_t* resolutions = cupsFindDestSupported(http_, dest_, info_, "pwg-raster-document-resolution")) {
    int best = 0;
    for (int i = 0; i < ippGetCount(resolutions); ++i) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      int x = ippGetResolution(resolutions, i, &y, &units);
      if (units == IPP_RES_PER_CM) x = static_cast<int>(std::lround(x * 2.54));
      // A number from the printer: used only where it makes sense.
      if (x < kLowestResolution || x > kHighestResolution) continue;
      if (best == 0 || std::abs(x - kPreferredResolution) < std::abs(best - kPreferredResolution)) best = x;
    }
    if (best != 0) resolution_ = best;
  }
  ipp_attribute_t* types = cupsFindDestSupported(http_, dest_, info_, "pwg-raster-document-type");
  for (const char* type : {"black_1", "sgray_8", "srgb_8"}) {
    if (types == nullptr || ippContainsString(types, type) != 0) {
      color_type_ = type;
      break;
    }
  }
}

// The medium of a page document: the one the command line names, else the
// destination's saved one (lpoptions), else its default; with the margins
// the destination gives for it.
Medium Job::destination_medium() const {
  Medium fallback;
  cups_size_t size{};
  if (cupsGetDestMediaDefault(http_, dest_, info_, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0)
    fallback = medium_from(size, fallback);
  std::string asked = args_.media;
  if (asked.empty()) {
    const char* saved = cupsGetOption("media", dest_->num_options, dest_->options);
    if (saved == nullptr) saved = cupsGetOption("PageSize", dest_->num_options, dest_->options);
    if (saved != nullptr) asked = std::string(saved).substr(0, std::string(saved).find(','));
  }
  return asked.empty() ? fallback : medium_named(asked, fallback);
}

Medium Job::medium_named(const std::string& name, const Medium& fallback) const {
  cups_size_t size{};
  const pwg_media_t* pwg = known_medium(name);
  const std::string pwg_name = pwg != nullptr ? pwg->pwg : printer::pwg_media_name(name);
  if (cupsGetDestMediaByName(http_, dest_, info_, pwg_name.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0 &&
      std::strcmp(size.media, pwg_name.c_str()) == 0)
    return medium_from(size, fallback);
  // A medium the destination does not list: its size, the default's margins.
  Medium medium = fallback;
  medium.name = pwg_name;
  const printer::PageSize named =
      pwg != nullptr ? printer::PageSize{points_from_hundredths(pwg->width), points_from_hundredths(pwg->length)}
                     : printer::media_size(pwg_name).value_or(printer::PageSize{});
  if (printer::sane_page_size(named)) medium.page = named;
  medium.margins = printer::margins_that_fit(medium.page, fallback.margins);
  return medium;
}

// The job's options: ours, then the destination's saved ones that ours do
// not set, as lp merges them.
int Job::job_options(cups_option_t** options) const {
  int count = 0;
  if (document_ == Document::Text) {
    // The print service lays the text out: the characters so wide that the
    // columns fill the printable width, the lines as high as a line
    // printer's (10 characters and 6 lines an inch), the margins the
    // printer's, so that the lines a page holds are known.
    const TextLayout text = text_layout();
    count = cupsAddOption("cpi", text.cpi.c_str(), count, options);
    count = cupsAddOption("lpi", text.lpi.c_str(), count, options);
    const printer::Margins& margins = medium_.margins;
    count = cupsAddOption("page-left", base::fixed_decimals(margins.left, 2).c_str(), count, options);
    count = cupsAddOption("page-right", base::fixed_decimals(margins.right, 2).c_str(), count, options);
    count = cupsAddOption("page-top", base::fixed_decimals(margins.top, 2).c_str(), count, options);
    count = cupsAddOption("page-bottom", base::fixed_decimals(margins.bottom, 2).c_str(), count, options);
  }
  // The medium by name, so that the print service does not fit the page
  // onto another.
  if (document_ != Document::Raw) count = cupsAddOption("media", medium_.name.c_str(), count, options);
  if (args_.copies > 0) count = cupsAddOption("copies", std::to_string(args_.copies).c_str(), count, options);
  for (int i = 0; i < dest_->num_options; ++i) {
    const cups_option_t& saved = dest_->options[i];
    if (cupsGetOption(saved.name, count, *options) == nullptr)
      count = cupsAddOption(saved.name, saved.value, count, options);
  }
  return count;
}

// A destination that says it is busy (printing another job, or not able
// to take one now) is asked again. A scheduler or printer that is not
// there at all is not busy: it gives no answer.
bool Job::answered_busy(ipp_status_t status) const {
  const std::string words = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
  if (status == IPP_STATUS_ERROR_BUSY || strcasestr(words.c_str(), "printing another job") != nullptr) return true;
  if (status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return false;
  if (address_) return httpGetFd(http_) >= 0 && httpError(http_) == 0;
  return missing_destination_error() != protocol::kNotReady;
}

// Pauses before the next try, as CUPS's ipp backend does: each pause the
// sum of the two before it, up to half a minute. False when the user gave
// up meanwhile, or the time allowed is over.
bool Job::wait_while_busy(int& pause, int& previous_pause, Clock::time_point give_up_at) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(give_up_at - Clock::now()).count();
  if (left <= 0) return false;
  if (program_gave_up_within(static_cast<int>(std::min<long>(pause, left)))) end_cut_short();
  const int next = std::min(pause + previous_pause, kLongestBusyPauseSeconds);
  previous_pause = pause;
  pause = next;
  return true;
}

void Job::create_job() {
  cups_option_t* options = nullptr;
  const int count = job_options(&options);
  const auto give_up_at = Clock::now() + std::chrono::seconds(args_.busy_limit_seconds);
  int pause = 1;
  int previous_pause = 0;
  bool told = false;
  for (;;) {
    const ipp_status_t status = cupsCreateDestJob(http_, dest_, info_, &job_id_, args_.title.c_str(), count, options);
    if (password_asking.program_gone) end_cut_short();
    if (!failed(status)) break;
    if (!answered_busy(status)) {
      cupsFreeOptions(count, options);
      fail(status == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED ? protocol::kOtherFailure : error_of(status),
           last_words());
    }
    if (!told) {
      send_note("the printer is busy printing another job; waiting");
      send_record(Record::Busy);
      told = true;
    }
    if (!wait_while_busy(pause, previous_pause, give_up_at)) {
      cupsFreeOptions(count, options);
      fail(protocol::kNotReady, "the printer stayed busy: " + last_words());
    }
  }
  cupsFreeOptions(count, options);
}

void Job::cancel_job() {
  if (job_id_ <= 0) return;
  // On a connection of its own: the job's own one is in the middle of its
  // document, which must not be finished.
  http_t* http =
      address_
          ? cupsConnectDest(dest_, CUPS_DEST_FLAGS_DEVICE, kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr)
          : httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http == nullptr) return;
  cupsCancelDestJob(http, dest_, job_id_);
  httpClose(http);
  job_id_ = 0;
}

void Job::fail_job(ErrorCode error, const std::string& note) {
  cancel_job();
  fail(error, note);
}

// The program went away, or the user gave up: the job, if there is one, is
// cancelled, and nothing of it prints.
void Job::end_cut_short() {
  cancel_job();
  std::_Exit(1);
}

bool Job::is_page_document() const { return document_ != Document::Raw && document_ != Document::Text; }

void Job::start_document(bool last) {
  if (cupsStartDestDocument(http_, dest_, info_, job_id_, args_.title.c_str(), mime_, 0, nullptr, last ? 1 : 0) !=
      HTTP_STATUS_CONTINUE)
    fail_job(cupsLastError() == IPP_STATUS_OK ? protocol::kWriteFault : error_of(cupsLastError()), last_words());
}

void Job::write_to_destination(const void* bytes, std::size_t size) {
  if (cupsWriteRequestData(http_, static_cast<const char*>(bytes), size) != HTTP_STATUS_CONTINUE)
    fail_job(protocol::kWriteFault, "the connection was lost while the job was sent");
}

// The destination's answer to the document, and the job's state in it: a
// job the destination has already aborted or cancelled (a document it
// refused) did not print. (cupsFinishDestDocument reads the same answer,
// but throws it away.)
void Job::finish_document(bool last) {
  if (last) send_record(Record::Sent);
  ipp_t* response = cupsGetResponse(http_, resource_.c_str());
  if (response == nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
    fail(protocol::kWriteFault, "the connection was lost after the whole job was sent; the printer may have it");
  if (failed(cupsLastError())) {
    ippDelete(response);
    if (cupsLastError() == IPP_STATUS_ERROR_INTERNAL || response == nullptr)
      fail(protocol::kWriteFault,
           "the connection was lost after the whole job was sent; the printer may have it: " + last_words());
    fail(cupsLastError() == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED ? protocol::kOtherFailure
                                                                           : error_of(cupsLastError()),
         last_words());
  }
  fail_if_not_printed(response);
}

// The page document of the job's rows, on the job's medium.
std::string Job::page_document(const std::string& rows) {
  printer::PageRequest request;
  request.kind = document_ == Document::Pdf         ? printer::PageRequest::Kind::Pdf
                 : document_ == Document::JpegPages ? printer::PageRequest::Kind::JpegPages
                                                    : printer::PageRequest::Kind::PwgRaster;
  request.width = args_.width;
  request.page = medium_.page;
  request.margins = medium_.margins;
  request.title = args_.title;
  request.resolution = resolution_;
  request.color_type = color_type_;
  const printer::PageDocument document =
      printer::make_page_document(printer::installed_helper(printer::page_helper_name(request.kind)), request, rows);
  if (document.error != ErrorCode::None) fail_job(document.error, document.note);
  return document.bytes;
}

// JPEG pages, each framed by its length as the raster helper writes them.
std::vector<std::string_view> jpeg_pages(std::string_view frames) {
  std::vector<std::string_view> pages;
  while (frames.size() >= 4) {
    const std::uint32_t length = protocol::get_length(reinterpret_cast<const unsigned char*>(frames.data()));
    if (length > frames.size() - 4) break;
    pages.push_back(frames.substr(4, length));
    frames.remove_prefix(4 + length);
  }
  return pages;
}

// A page document goes as one document; JPEG pages as one document a page,
// of one job where the printer takes several documents a job, or else of a
// job a page, each waiting its turn.
void Job::send_page_document(const std::string& rows) {
  const std::string document = page_document(rows);
  if (document_ != Document::JpegPages) {
    start_document(true);
    write_to_destination(document.data(), document.size());
    finish_document(true);
    return;
  }
  const std::vector<std::string_view> pages = jpeg_pages(document);
  // No page would leave a job with no document, which nothing prints.
  if (pages.empty()) fail_job(protocol::kOtherFailure, "the page document could not be made");
  ipp_attribute_t* several = cupsFindDestSupported(http_, dest_, info_, "multiple-document-jobs");
  const bool one_job = several != nullptr && ippGetBoolean(several, 0) != 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const bool last_page = i + 1 == pages.size();
    if (i > 0 && !one_job) create_job();
    start_document(one_job ? last_page : true);
    write_to_destination(pages[i].data(), pages[i].size());
    finish_document(last_page);
  }
}

// Laid-out text: the columns a hair wider than the printable width needs,
// for the print service wraps a line one column too long; as many lines a
// page as the print service's texttopdf counts: its printable length at the
// lines per inch asked for, cut down to whole lines (measured on A4 and
// Letter at 80 and 132 columns).
Job::TextLayout Job::text_layout() const {
  const printer::PageSize& page = medium_.page;
  const printer::Margins& margins = medium_.margins;
  const double width = (page.width - margins.left - margins.right) / 72.0;  // inches
  const double cpi = (args_.width + 0.05) / width;
  const std::string lpi = base::fixed_decimals(cpi * 0.6, 4);
  const double printable = page.height - margins.top - margins.bottom;
  return {base::fixed_decimals(cpi, 4), lpi, std::max(1, static_cast<int>(printable / 72.0 * std::atof(lpi.c_str())))};
}

// A frame of text: a band (seven lines) or the job's closing lines. A band
// that would not fit what is left of the page starts a new one; closing
// lines that would not fit are blank lines on a page of their own, and go.
void Job::write_text_frame(const std::string& frame) {
  int lines = 0;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i)
    if (frame[i] == '\r' && frame[i + 1] == '\n') ++lines;
  const int page = text_layout().lines_per_page;
  if (lines_on_page_ > 0 && lines_on_page_ + lines > page) {
    if (lines < printer::kLinesPerBand) return;
    // A page that whole bands fill to its last line the print service ends
    // by itself; a form feed there would add a blank page.
    if (lines_on_page_ < page) write_to_destination("\f", 1);
    lines_on_page_ = 0;
  }
  write_to_destination(frame.data(), frame.size());
  lines_on_page_ += lines;
}

void Job::send_document() {
  std::string rows;  // a page document's, made once they are all in
  std::string frame;
  for (;;) {
    const Frame read = read_frame(frame);
    if (read == Frame::Ended) end_cut_short();
    if (read == Frame::Finish) break;
    if (is_page_document()) {
      rows += frame;
    } else if (document_ == Document::Text) {
      write_text_frame(frame);
    } else {
      write_to_destination(frame.data(), frame.size());
    }
  }
  if (is_page_document()) {
    send_page_document(rows);
  } else {
    finish_document(true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The program decides when the job ends: by its input, not by a signal
  // meant for the program.
  // (Setting a disposition fails only for a signal number that is wrong.)
  (void)std::signal(SIGINT, SIG_IGN);
  (void)std::signal(SIGTERM, SIG_IGN);
  (void)std::signal(SIGHUP, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_IGN);
  const Arguments args = parse(argc, argv);
  cupsSetPasswordCB2(ask_program_for_password, nullptr);
  Job job(args);
  job.prepare();
  send_record(Record::Ready);
  job.send_document();
  job.follow();
  send_record(Record::Done);
  return 0;
}
