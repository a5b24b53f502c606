// SPDX-License-Identifier: MIT
#include "e2e/ipp_responder.hpp"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace e2e {

namespace {

// The order matters: the second entry is also announced as the default format.
constexpr const char* kFormats[] = {"application/pdf", "application/octet-stream", "text/plain"};

void add_printer_attributes(ipp_t* response, const std::string& uri, const std::vector<std::string>& reasons) {
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported", nullptr, "none");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-authentication-supported", nullptr, "none");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Responder");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Test Responder");
  ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  // These are pointers into the strings of `reasons`, which must stay unchanged until the
  // attribute is added. An empty list becomes the single keyword "none", since an attribute needs
  // at least one value.
  std::vector<const char*> keywords;
  for (const auto& reason : reasons) keywords.push_back(reason.c_str());
  if (keywords.empty()) keywords.push_back("none");
  ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", static_cast<int>(keywords.size()),
                nullptr, keywords.data());
  ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported",
                static_cast<int>(std::size(kFormats)), nullptr, kFormats);
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-default", nullptr, kFormats[1]);
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, "iso_a4_210x297mm");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", nullptr, "iso_a4_210x297mm");
  ippAddRange(response, IPP_TAG_PRINTER, "copies-supported", 1, 999);
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "ipp-versions-supported", nullptr, "2.0");
  // The same six operations have a case in answer_request, which refuses others as not supported.
  // A change to one list belongs in the other too.
  static const int operations[] = {IPP_OP_PRINT_JOB,  IPP_OP_CREATE_JOB,         IPP_OP_SEND_DOCUMENT,
                                   IPP_OP_CANCEL_JOB, IPP_OP_GET_JOB_ATTRIBUTES, IPP_OP_GET_PRINTER_ATTRIBUTES};
  ippAddIntegers(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "operations-supported",
                 static_cast<int>(std::size(operations)), operations);
}

// Each job gets the number 7, so its URI is the printer's with "/7" at the end. Empty `words`
// leave the message attribute out altogether.
void add_job(ipp_t* response, const std::string& uri, ipp_jstate_t state, const std::string& words) {
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, (uri + "/7").c_str());
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", state);
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, "none");
  if (!words.empty()) ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, words.c_str());
}

// The length goes into the header before the body, so that the client knows where the answer ends
// and can reuse the connection. The HTTP status is OK even for a refusal, which travels as the IPP
// status inside the body.
bool write_response(http_t* http, ipp_t* response) {
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(response));
  if (httpWriteResponse(http, HTTP_STATUS_OK) < 0) return false;
  ipp_state_t state;
  while ((state = ippWrite(http, response)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return false;
  return true;
}

}  // namespace

// The thread starts last, when the listener and the port are set, because serve uses the one and
// the answers carry the other through uri().
IppResponder::IppResponder(Answer answer, std::string words, std::vector<std::string> reasons)
    : answer_(answer), words_(std::move(words)), reasons_(std::move(reasons)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
    throw std::runtime_error("the IPP responder cannot listen");
  // The address was zeroed, so bind was asked for port 0 and the system chose a free one. It is
  // read back here for uri().
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// The order matters: the flag ends the loops, the join waits for them, and only then is the
// listener closed. Closed earlier, its number could still be polled by the thread.
IppResponder::~IppResponder() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

// Returns a copy made under the lock, so a test can look while the thread is still adding
// documents.
std::vector<std::string> IppResponder::documents() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

std::vector<std::string> IppResponder::operations() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return operations_;
}

// The name must be spelled exactly as ippOpString gives it, for that is what is recorded.
int IppResponder::asked(const std::string& operation) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(operations_.begin(), operations_.end(), operation));
}

// Clients are served one after another on this single thread, so the counters and the idle flag
// need no lock. The poll ends every 50 ms to look at `stop_` again.
void IppResponder::serve() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    http_t* http = httpAcceptConnection(listener_, 1);
    if (http == nullptr) continue;
    // One connection can carry several requests. It is closed at the first false answer, or when
    // the responder stops.
    while (!stop_ && answer_request(http)) {
    }
    httpClose(http);
  }
}

// Taking the connection as void* keeps the CUPS types out of the header.
bool IppResponder::answer_request(void* connection) {
  auto* http = static_cast<http_t*>(connection);
  // A request comes, or the client goes; looked at now and then, so that
  // the tests can end the responder. A connection that is to close when
  // idle closes after a fifth of a second without one.
  for (int idle = 0; !stop_ && !httpWait(http, 100); ++idle) {
    // `idle` counts from 0, so the connection closes when the third wait of 100 ms in a row ends
    // with no request.
    if (close_when_idle_ && idle >= 2) {
      close_when_idle_ = false;
      return false;
    }
  }
  // A request that came in time cancels the closing, which holds only for the wait right after the
  // busy answer.
  close_when_idle_ = false;
  if (stop_) return false;
  char resource[1024];
  const http_state_t state = httpReadRequest(http, resource, sizeof resource);
  if (state != HTTP_STATE_POST) return false;
  http_status_t status;
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) return false;
  // A client that sent "Expect: 100-continue" may hold its body back until it gets this interim
  // answer.
  if (httpGetExpect(http) == HTTP_STATUS_CONTINUE && httpWriteResponse(http, HTTP_STATUS_CONTINUE) < 0) return false;
  ipp_t* request = ippNew();
  ipp_state_t read_state;
  // This takes only the IPP attributes from the body. A document behind them is left for the reads
  // below.
  while ((read_state = ippRead(http, request)) != IPP_STATE_DATA) {
    if (read_state == IPP_STATE_ERROR) {
      ippDelete(request);
      return false;
    }
  }
  const ipp_op_t operation = ippGetOperation(request);
  std::string document;
  char buffer[8192];
  // The rest of the body is read for each operation, so that none of it is taken for the next
  // request on this connection.
  for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;)
    document.append(buffer, static_cast<std::size_t>(n));
  {
    // Recorded before an answer goes out, so a client that has its answer is sure to find the
    // request listed. A request that is hung up on is listed too.
    const std::lock_guard<std::mutex> lock(mutex_);
    operations_.emplace_back(ippOpString(operation));
    if (operation == IPP_OP_SEND_DOCUMENT || operation == IPP_OP_PRINT_JOB) documents_.push_back(document);
  }
  const std::string uri = this->uri();
  // The response takes over the request's version and id, so the request can be deleted straight
  // away.
  ipp_t* response = ippNewResponse(request);
  ippDelete(request);
  const bool document_answer = operation == IPP_OP_SEND_DOCUMENT || operation == IPP_OP_PRINT_JOB;
  // For BusyAndClosing the counter goes from 0 to 1 with the busy answer and from 1 to 2 here,
  // where the request gets none. From 2 on, Create-Job succeeds.
  if (operation == IPP_OP_CREATE_JOB && answer_ == Answer::BusyAndClosing && busy_answers_ == 1) {
    ++busy_answers_;
    ippDelete(response);
    return false;
  }
  if (document_answer && answer_ == Answer::HangUpAfterDocument) {
    ippDelete(response);
    return false;
  }
  switch (operation) {
    case IPP_OP_GET_PRINTER_ATTRIBUTES: add_printer_attributes(response, uri, reasons_); break;
    case IPP_OP_CREATE_JOB:
      if (answer_ == Answer::BusyAndClosing && busy_answers_ == 0) {
        ++busy_answers_;
        ippSetStatusCode(response, IPP_STATUS_ERROR_BUSY);
        close_when_idle_ = true;
        break;
      }
      add_job(response, uri, IPP_JSTATE_PENDING, "");
      break;
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_PRINT_JOB: {
      // Only Aborted and Canceled settle the job at once. For the others it is still processing,
      // and the client has to ask again to learn how it ends.
      const ipp_jstate_t job_state = answer_ == Answer::Aborted    ? IPP_JSTATE_ABORTED
                                     : answer_ == Answer::Canceled ? IPP_JSTATE_CANCELED
                                                                   : IPP_JSTATE_PROCESSING;
      add_job(response, uri, job_state, words_);
      break;
    }
    case IPP_OP_GET_JOB_ATTRIBUTES: {
      ++looks_;
      // With AbortedLater, looks 1 and 2 say processing and look 3 says aborted. PrintsForever
      // says processing each time, and the rest say completed at the first look. `looks_` is never
      // reset, so it runs on across jobs.
      const bool done = answer_ != Answer::PrintsForever && (answer_ != Answer::AbortedLater || looks_ > 2);
      const ipp_jstate_t job_state = !done                             ? IPP_JSTATE_PROCESSING
                                     : answer_ == Answer::AbortedLater ? IPP_JSTATE_ABORTED
                                                                       : IPP_JSTATE_COMPLETED;
      add_job(response, uri, job_state, words_);
      break;
    }
    // The new response already says success, so nothing is added. No state changes either: with
    // PrintsForever, later looks still say processing.
    case IPP_OP_CANCEL_JOB: break;
    default: ippSetStatusCode(response, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED); break;
  }
  // A failed write returns false, so that serve drops the connection.
  const bool written = write_response(http, response);
  ippDelete(response);
  return written;
}

}  // namespace e2e
