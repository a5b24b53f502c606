// vellomar-cups: sends one print job of vellomar to a print queue of the
// system's print service, through libcups' destination API. The program
// runs it for each job that goes to a queue; the protocol is in
// banner/queue_protocol.hpp.

#include <cups/cups.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "banner/queue_protocol.hpp"

namespace {

using banner::queue_protocol::Record;

// The program's error numbers for what the print service answers.
constexpr int kNotReady = 24;
constexpr int kWriteFault = 25;
constexpr int kOtherFailure = 57;
constexpr int kNoSuchQueue = 68;
constexpr int kNotAllowed = 70;
// How long a connection to the scheduler may take to come up.
constexpr int kConnectTimeoutMs = 10000;

void tell(Record record, int value = 0) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(record), static_cast<unsigned char>(value)};
  for (std::size_t done = 0; done < sizeof bytes;) {
    const ssize_t n = ::write(banner::queue_protocol::kStatusDescriptor, bytes + done, sizeof bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program went away; the job ends with its input
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void fail(int error) {
  tell(Record::Failed, error);
  std::_Exit(1);
}

// The error number of the print service's last answer.
int last_error() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TIMEOUT: return kNotReady;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return kNotAllowed;
    case IPP_STATUS_ERROR_NOT_FOUND: return kNoSuchQueue;
    default: return kOtherFailure;
  }
}

// cupsGetNamedDest says "not found" also when no scheduler answers at all;
// the connection itself tells the two apart.
int missing_destination_error() {
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http == nullptr) return kNotReady;
  httpClose(http);
  return kNoSuchQueue;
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
      default: fail(kOtherFailure);
    }
  }
  if (optind < argc) args.queue = argv[optind];
  return args;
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

  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, args.queue.empty() ? nullptr : args.queue.c_str(), nullptr);
  if (dest == nullptr) fail(cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? missing_destination_error() : last_error());
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) fail(kNotReady);
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (info == nullptr) fail(last_error());

  int num_options = 0;
  cups_option_t* options = nullptr;
  const char* format = CUPS_FORMAT_RAW;
  if (args.text) {
    // The print service lays the text out; 132 columns need condensed print.
    format = CUPS_FORMAT_TEXT;
    num_options = cupsAddOption("cpi", args.width > 80 ? "17" : "10", num_options, &options);
    num_options = cupsAddOption("lpi", args.width > 80 ? "8" : "6", num_options, &options);
  }
  int job = 0;
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job, args.title.c_str(), num_options, options) >
      IPP_STATUS_OK_EVENTS_COMPLETE)
    fail(last_error());
  if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job, args.title.c_str(), format, num_options, options, 1) !=
      HTTP_STATUS_CONTINUE) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
    fail(last_error());
  }
  tell(Record::Ready);

  std::vector<char> frame;
  for (;;) {
    unsigned char header[4];
    if (!read_exactly(header, sizeof header)) {
      // The program went away before the document was finished.
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      return 1;
    }
    const std::uint32_t length = banner::queue_protocol::get_length(header);
    if (length == 0) break;
    if (length > banner::queue_protocol::kMaxFrame) fail(kOtherFailure);
    frame.resize(length);
    if (!read_exactly(frame.data(), length)) {
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      return 1;
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, frame.data(), length) != HTTP_STATUS_CONTINUE) {
      // A half-sent job must not come out of the printer later.
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
      fail(kWriteFault);
    }
  }
  if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, job);
    fail(kWriteFault);
  }
  tell(Record::Done);
  return 0;
}
