// vellomar-cups: sends one print job of vellomar to a print queue of the
// system's print service, through libcups' destination API. The program
// runs it for each job that goes to a queue; the protocol is in
// queue_protocol.hpp.

#include <cups/cups.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "queue_protocol.hpp"

namespace {

namespace protocol = printer::queue_protocol;
using base::ErrorCode;
using protocol::Record;

// How long a connection to the scheduler may take to come up.
constexpr int kConnectTimeoutMs = 10000;

void tell(Record record, ErrorCode error = ErrorCode::None) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(record), static_cast<unsigned char>(base::number(error))};
  for (std::size_t done = 0; done < sizeof bytes;) {
    const ssize_t n = ::write(protocol::kStatusDescriptor, bytes + done, sizeof bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program went away; the job ends with its input
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void fail(ErrorCode error) {
  tell(Record::Failed, error);
  std::_Exit(1);
}

// The error of the print service's last answer.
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
  std::string queue;
  std::string title = "vellomar";
  int width = 80;
  bool text = false;
};

Arguments parse(int argc, char** argv) {
  static const option options[] = {{"text", no_argument, nullptr, 't'},
                                   {"width", required_argument, nullptr, 'w'},
                                   {"title", required_argument, nullptr, 'T'},
                                   {nullptr, 0, nullptr, 0}};
  Arguments args;
  int option = 0;
  while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
    switch (option) {
      case 't': args.text = true; break;
      case 'w': args.width = std::atoi(optarg); break;
      case 'T': args.title = optarg; break;
      default: fail(protocol::kOtherFailure);
    }
  }
  if (optind < argc) args.queue = argv[optind];
  return args;
}

// One job on one destination, cancelled when it fails.
class Job {
 public:
  explicit Job(const Arguments& args);
  // Creates the job and starts its document.
  void start();
  // Reads the document's frames and sends them; false when the program
  // went away before the last frame.
  bool send_document();
  void finish();
  // A half-sent job must not come out of the printer later.
  void cancel() { cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, id_); }

 private:
  [[noreturn]] void cancel_and_fail(ErrorCode error);
  const Arguments& args_;
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int num_options_ = 0;
  cups_option_t* options_ = nullptr;
  const char* format_ = CUPS_FORMAT_RAW;
  int id_ = 0;
};

Job::Job(const Arguments& args) : args_(args) {
  dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, args.queue.empty() ? nullptr : args.queue.c_str(), nullptr);
  if (dest_ == nullptr)
    fail(cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? missing_destination_error() : last_error());
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest_->num_options, dest_->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) fail(protocol::kNotReady);
  info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
  if (info_ == nullptr) fail(last_error());
  if (args.text) {
    // The print service lays the text out; 132 columns need condensed print.
    format_ = CUPS_FORMAT_TEXT;
    num_options_ = cupsAddOption("cpi", args.width > 80 ? "17" : "10", num_options_, &options_);
    num_options_ = cupsAddOption("lpi", args.width > 80 ? "8" : "6", num_options_, &options_);
  }
}

void Job::cancel_and_fail(ErrorCode error) {
  cancel();
  fail(error);
}

void Job::start() {
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest_, info_, &id_, args_.title.c_str(), num_options_, options_) >
      IPP_STATUS_OK_EVENTS_COMPLETE)
    fail(last_error());
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest_, info_, id_, args_.title.c_str(), format_, num_options_, options_,
                            1) != HTTP_STATUS_CONTINUE)
    cancel_and_fail(last_error());
}

bool Job::send_document() {
  std::vector<char> frame;
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, sizeof header)) return false;
    const std::uint32_t length = protocol::get_length(header);
    if (length == 0) return true;
    if (length > protocol::kMaxFrame) cancel_and_fail(protocol::kOtherFailure);
    frame.resize(length);
    if (!read_exactly(frame.data(), length)) return false;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, frame.data(), length) != HTTP_STATUS_CONTINUE)
      cancel_and_fail(protocol::kWriteFault);
  }
}

void Job::finish() {
  if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_) > IPP_STATUS_OK_EVENTS_COMPLETE)
    cancel_and_fail(protocol::kWriteFault);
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
