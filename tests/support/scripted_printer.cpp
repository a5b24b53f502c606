// SPDX-License-Identifier: MIT
#include "support/scripted_printer.hpp"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

// A listener thread accepts loopback connections and starts a thread for each, which answers
// requests in turn until the client goes, the printer stops or an answer ends the connection. For
// each request the scripted answer is picked once the IPP message is read, then either breaks the
// exchange off or shapes a reply built by the helpers here. Scripts, their use counts and the logs
// of operations, documents and refusals are shared between the connection threads and the test,
// under one mutex. A script must be set before the request it is meant for arrives.
void add_printer_attributes(ipp_t* response, const std::string& uri, const ScriptedPrinter::Setup& setup,
                            const ScriptedPrinter::Answer& answer) {
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported", nullptr, "none");
  // This follows the answer to the attributes request itself: a password scripted for
  // Send-Document alone still leaves "none" here.
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-authentication-supported", nullptr,
               answer.password.empty() ? "none" : "basic");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Scripted");
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Scripted Printer");
  ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  // The pointers borrow from the answer's strings, so the answer must stay unchanged until the
  // attribute is added.
  std::vector<const char*> reasons;
  for (const auto& reason : answer.reasons) reasons.push_back(reason.c_str());
  if (reasons.empty()) reasons.push_back("none");
  ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", static_cast<int>(reasons.size()),
                nullptr, reasons.data());
  if (!answer.printer_message.empty())
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-state-message", nullptr,
                 answer.printer_message.c_str());
  ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  std::vector<const char*> formats;
  for (const auto& format : setup.formats) formats.push_back(format.c_str());
  // A printer that lists no formats says nothing of them.
  if (!formats.empty()) {
    ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported",
                  static_cast<int>(formats.size()), nullptr, formats.data());
    // The first listed format is the default, so the order in Setup matters: application/pdf
    // unless the test gives its own list.
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-default", nullptr, formats.front());
  }
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, setup.media_default.c_str());
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-supported", nullptr, setup.media_default.c_str());
  ippAddRange(response, IPP_TAG_PRINTER, "copies-supported", 1, setup.most_copies);
  ippAddBoolean(response, IPP_TAG_PRINTER, "multiple-document-jobs-supported", setup.several_documents ? 1 : 0);
  ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "ipp-versions-supported", nullptr, "2.0");
  // These are the operations that the switch in answer_request handles; one added there belongs
  // here too, or a client that checks the list will not use it.
  static const int operations[] = {IPP_OP_PRINT_JOB,  IPP_OP_CREATE_JOB,         IPP_OP_SEND_DOCUMENT,
                                   IPP_OP_CANCEL_JOB, IPP_OP_GET_JOB_ATTRIBUTES, IPP_OP_GET_PRINTER_ATTRIBUTES};
  ippAddIntegers(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "operations-supported",
                 static_cast<int>(std::size(operations)), operations);
}

void add_job(ipp_t* response, const std::string& uri, int id, int state, const ScriptedPrinter::Answer& answer) {
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, (uri + "/" + std::to_string(id)).c_str());
  // 0 can stand for "not scripted" because IPP job states begin at 3.
  ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", answer.job_state != 0 ? answer.job_state : state);
  ippAddString(response, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, "none");
  if (!answer.job_message.empty())
    ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, answer.job_message.c_str());
  if (!answer.job_printer_message.empty())
    ippAddString(response, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr,
                 answer.job_printer_message.c_str());
}

// False means that the connection can carry no further answer, and the caller closes it.
bool write_response(http_t* http, ipp_t* response, bool closing) {
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  if (closing) httpSetField(http, HTTP_FIELD_CONNECTION, "close");
  // The length goes out with the HTTP head, so it must be set before httpWriteResponse.
  httpSetLength(http, ippLength(response));
  if (httpWriteResponse(http, HTTP_STATUS_OK) < 0) return false;
  ipp_state_t state;
  // ippWrite works in steps and is called again until it reports the data state, which means that
  // the whole message is written.
  while ((state = ippWrite(http, response)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return false;
  return true;
}

// Output callback for ippWriteIO: the context is a std::string, and returning the full size tells
// libcups that every byte was taken.
ssize_t append_to(void* context, ipp_uchar_t* bytes, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

// The head of the answer and half of its body, and no more: as a printer
// that stops in the middle of an answer.
void write_half_a_response(http_t* http, ipp_t* response) {
  std::string body;
  // Written to memory first, because the cut needs the finished bytes and their count.
  ippWriteIO(&body, append_to, 1, nullptr, response);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  // The head promises the whole body: of 200 bytes 100 are sent, and the client keeps waiting for
  // the other 100.
  httpSetLength(http, body.size());
  if (httpWriteResponse(http, HTTP_STATUS_OK) < 0) return;
  httpWrite2(http, body.data(), body.size() / 2);
  // libcups buffers what it writes; without the flush the half could stay here and the client see
  // less than intended.
  httpFlushWrite(http);
}

// An answer to a job's request whose job-state-message is `size` bytes,
// more than libcups writes: its bytes made by hand (RFC 8010).
bool write_oversized_answer(http_t* http, int request_id, int job_id, std::size_t size) {
  std::string bytes;
  // Keeps the low eight bits only, so the helpers below can pass a shifted value without masking
  // it.
  const auto byte = [&bytes](unsigned value) { bytes += static_cast<char>(value & 0xFF); };
  // High byte first, as IPP wants its integers: 4 becomes 00 04.
  const auto two = [&byte](std::size_t value) {
    byte(static_cast<unsigned>(value >> 8));
    byte(static_cast<unsigned>(value));
  };
  const auto four = [&two](unsigned value) {
    two(value >> 16);
    two(value & 0xFFFF);
  };
  // One attribute: tag, name length, name, value length, value, with both lengths in two bytes.
  const auto text = [&](unsigned tag, const std::string& name, const std::string& value) {
    byte(tag);
    two(name.size());
    bytes += name;
    two(value.size());
    bytes += value;
  };
  // As text, but the value is a four-byte integer: job-id 7 ends in 00 04 00 00 00 07.
  const auto number = [&](unsigned tag, const std::string& name, unsigned value) {
    byte(tag);
    two(name.size());
    bytes += name;
    two(4);
    four(value);
  };
  byte(2);  // IPP 2.0
  byte(0);
  two(0);  // successful-ok
  // The request's own id is returned, since a client matches the answer to its request by it.
  four(static_cast<unsigned>(request_id));
  byte(0x01);  // operation attributes
  text(0x47, "attributes-charset", "utf-8");
  text(0x48, "attributes-natural-language", "en");
  byte(0x02);  // job attributes
  number(0x21, "job-id", static_cast<unsigned>(job_id));
  number(0x23, "job-state", IPP_JSTATE_PENDING);
  // The cap keeps the value within its two-byte length: 70000 would otherwise be written as length
  // 4464, and the rest read as further attributes.
  text(0x41, "job-state-message", std::string(std::min<std::size_t>(size, 0xFFFF), 'x'));
  byte(0x03);  // the end
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, bytes.size());
  if (httpWriteResponse(http, HTTP_STATUS_OK) < 0) return false;
  return httpWrite2(http, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Whether the request carries the password ("USER:PASSWORD") as HTTP Basic.
bool authorized(http_t* http, const std::string& password) {
  // Base64 makes four characters of three bytes, so with the closing zero this holds credentials
  // of up to 381 bytes.
  char encoded[512];
  httpEncode64_2(encoded, sizeof encoded, password.data(), static_cast<int>(password.size()));
  const char* given = httpGetField(http, HTTP_FIELD_AUTHORIZATION);
  return given != nullptr && std::string(given) == std::string("Basic ") + encoded;
}

// Waits, as long as the responder runs, until the client closes the
// connection.
void wait_until_client_goes(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    // POLLRDHUP shows the client's close without reading, so a document that Hold leaves unread
    // does not hide it. The 100 ms limit lets the loop look at the stop flag.
    pollfd gone{fd, POLLRDHUP, 0};
    if (::poll(&gone, 1, 100) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return;
  }
}

}  // namespace

// Any status but 0 also leaves out the printer and job attributes; the reply then carries just the
// status and the message.
ScriptedPrinter::Answer ScriptedPrinter::Answer::refusing(int status, std::string message) {
  Answer answer;
  answer.status = status;
  answer.message = std::move(message);
  return answer;
}

ScriptedPrinter::Answer ScriptedPrinter::Answer::closing(Connection connection) {
  Answer answer;
  answer.connection = connection;
  return answer;
}

ScriptedPrinter::Answer ScriptedPrinter::Answer::job_in_state(int state, std::string job_message) {
  Answer answer;
  answer.job_state = state;
  answer.job_message = std::move(job_message);
  return answer;
}

// Shows only in Get-Printer-Attributes; the job's own state reasons stay "none".
ScriptedPrinter::Answer ScriptedPrinter::Answer::printer_reasons(std::vector<std::string> reasons) {
  Answer answer;
  answer.reasons = std::move(reasons);
  return answer;
}

// A 401 uses up an answer like any other. Scripted alone or last, this one is repeated, so the
// retry is checked against the same password; with another answer after it, the retry gets that
// one.
ScriptedPrinter::Answer ScriptedPrinter::Answer::wanting_password(std::string user_and_password) {
  Answer answer;
  answer.password = std::move(user_and_password);
  return answer;
}

ScriptedPrinter::ScriptedPrinter() : ScriptedPrinter(Setup{}) {}

// On return the socket is listening and the port known, so uri() can be handed to a client at
// once.
ScriptedPrinter::ScriptedPrinter(Setup setup) : setup_(std::move(setup)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which has the system choose a free one; getsockname then tells
  // which.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0)
    throw std::runtime_error("the scripted printer cannot listen");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, since serve() uses the listener from its first step.
  thread_ = std::thread([this] { serve(); });
}

// The order matters: once the listener thread has ended, connections_ no longer grows and can be
// walked and joined, and only then is the listening socket closed.
ScriptedPrinter::~ScriptedPrinter() {
  stop_ = true;
  thread_.join();
  for (auto& connection : connections_) connection.join();
  close(listener_);
}

// Replaces an earlier script for the operation and begins again at its first answer.
void ScriptedPrinter::script(const std::string& operation, std::vector<Answer> answers) {
  const std::lock_guard<std::mutex> lock(mutex_);
  scripts_[operation] = std::move(answers);
  used_[operation] = 0;
}

// Returns a copy made under the lock, so the test can look at it while requests still come in.
std::vector<std::string> ScriptedPrinter::documents() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return documents_;
}

std::vector<std::string> ScriptedPrinter::operations() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return operations_;
}

// Counts requests however they ended, refused or cut off ones too. A request is logged before its
// reply is sent, so the count can run ahead of what the client has seen.
int ScriptedPrinter::asked(const std::string& operation) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(operations_.begin(), operations_.end(), operation));
}

int ScriptedPrinter::refused(const std::string& operation) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(refused_.begin(), refused_.end(), operation));
}

// The count is looked at before the clock, so a limit of 0 still checks once.
bool ScriptedPrinter::wait_until_asked(const std::string& operation, int times, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (asked(operation) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The key, such as "Get-Job-Attributes#7", must be spelled as next_answer builds it.
void ScriptedPrinter::script_job(int job, std::vector<Answer> answers) {
  script("Get-Job-Attributes#" + std::to_string(job), std::move(answers));
}

// Picking an answer and counting it happen under one lock, so two connections cannot take the same
// step of a script.
ScriptedPrinter::Answer ScriptedPrinter::next_answer(const std::string& operation, int job) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = scripts_.find(operation + "#" + std::to_string(job));
  if (found == scripts_.end()) found = scripts_.find(operation);
  // An empty script for a job gives the plain successful answer; it does not fall back to the
  // operation's script.
  if (found == scripts_.end() || found->second.empty()) return {};
  // Counted under the key that was found, so a job's script and the operation's own advance
  // separately.
  std::size_t& used = used_[found->first];
  // With three answers the uses 0, 1, 2, 3 give the first, second, third and third again.
  const Answer answer = found->second[std::min(used, found->second.size() - 1)];
  ++used;
  return answer;
}

void ScriptedPrinter::serve() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    // The short timeout bounds how long the destructor waits for this thread.
    if (poll(&ready, 1, 50) <= 0) continue;
    http_t* http = httpAcceptConnection(listener_, 1);
    if (http == nullptr) continue;
    ++open_connections_;
    // Only this thread touches connections_ until the destructor has joined it, so no lock is
    // taken. Threads that have finished stay in the list until then.
    connections_.emplace_back([this, http] { serve_connection(http); });
  }
}

void ScriptedPrinter::serve_connection(void* connection) {
  auto* http = static_cast<http_t*>(connection);
  while (!stop_ && answer_request(http)) {
  }
  httpClose(http);
  // Lowered after the close, so a count of 0 means that the sockets are closed too.
  --open_connections_;
}

bool ScriptedPrinter::answer_request(void* connection) {
  auto* http = static_cast<http_t*>(connection);
  // A request comes, or the client goes; looked at now and then, so that
  // the tests can end the responder.
  while (!stop_ && !httpWait(http, 100)) {
  }
  if (stop_) return false;
  char resource[1024];
  if (httpReadRequest(http, resource, sizeof resource) != HTTP_STATE_POST) return false;
  http_status_t status;
  // Reads the header fields; HTTP_STATUS_CONTINUE means that more are to come.
  while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
  }
  if (status != HTTP_STATUS_OK) return false;
  // A client that sent "Expect: 100-continue" may hold its body back until it is told to go on.
  if (httpGetExpect(http) == HTTP_STATUS_CONTINUE && httpWriteResponse(http, HTTP_STATUS_CONTINUE) < 0) return false;
  ipp_t* request = ippNew();
  ipp_state_t read_state;
  // Stops at the end of the IPP message and leaves the document unread, which is what lets Reset
  // and Hold act before it is taken.
  while ((read_state = ippRead(http, request)) != IPP_STATE_DATA) {
    if (read_state == IPP_STATE_ERROR) {
      ippDelete(request);
      return false;
    }
  }
  const ipp_op_t operation = ippGetOperation(request);
  const std::string name = ippOpString(operation);
  ipp_attribute_t* job = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
  const Answer answer = next_answer(name, job != nullptr ? ippGetInteger(job, 0) : 0);
  const bool document = operation == IPP_OP_SEND_DOCUMENT || operation == IPP_OP_PRINT_JOB;
  char buffer[8192];
  if (answer.connection == Answer::Connection::Reset) {
    // Part of the document, then an abortive close: what is left unread
    // makes the system reset the connection.
    (void)httpRead2(http, buffer, sizeof buffer);
    // Lingering switched on with a time of 0 makes the close drop the connection at once instead
    // of ending it in order.
    const linger reset{1, 0};
    setsockopt(httpGetFd(http), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ippDelete(request);
    const std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(name);
    return false;
  }
  if (answer.connection == Answer::Connection::Hold) {
    ippDelete(request);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Logged before the wait, so wait_until_asked can return while the client is still stuck.
      operations_.push_back(name);
    }
    wait_until_client_goes(httpGetFd(http), stop_);
    return false;
  }
  std::string body;
  // Read to its end even when the request will be refused, so that the next request on this
  // connection starts at the right byte.
  for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) body.append(buffer, static_cast<std::size_t>(n));
  const bool allowed = answer.password.empty() || authorized(http, answer.password);
  int job_id = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(name);
    if (allowed && document) documents_.push_back(body);
    // This request is already in the log, so the first Create-Job gets 6 + 1 = 7 and the second 8.
    job_id = 6 + static_cast<int>(std::count(operations_.begin(), operations_.end(), "Create-Job"));
  }
  // A job named in the request wins over the count: a document for job 7 stays with 7 after job 8
  // is created.
  if (job != nullptr) job_id = ippGetInteger(job, 0);
  if (!allowed) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      refused_.push_back(name);
    }
    ippDelete(request);
    httpSetField(http, HTTP_FIELD_WWW_AUTHENTICATE, "Basic realm=\"Scripted\"");
    // An empty body, ended: it may go chunked (the length of 0, or the
    // encoding of a chunked request), and then the client waits for its
    // last chunk.
    httpSetLength(http, 0);
    if (httpWriteResponse(http, HTTP_STATUS_UNAUTHORIZED) < 0) return false;
    // The connection stays open, so the client can repeat the request on it with the password.
    return httpWrite2(http, "", 0) >= 0;
  }
  if (answer.connection == Answer::Connection::HangUp) {
    // An orderly close: nothing is left unread, which would reset it.
    ippDelete(request);
    while (httpWait(http, 0)) {
      if (httpRead2(http, buffer, sizeof buffer) <= 0) break;
    }
    // Ends the sending side only, so the client reads an end of stream where it expected an
    // answer.
    shutdown(httpGetFd(http), SHUT_WR);
    return false;
  }
  if (answer.connection == Answer::Connection::Stall) {
    ippDelete(request);
    wait_until_client_goes(httpGetFd(http), stop_);
    return false;
  }
  if (answer.oversized_job_message > 0) {
    // Taken before the request is deleted, as the hand-made answer needs it.
    const int request_id = ippGetRequestId(request);
    ippDelete(request);
    return write_oversized_answer(http, request_id, job_id, answer.oversized_job_message);
  }
  const std::string uri = this->uri();
  // Takes the version, request id, charset and language from the request, which can be deleted
  // afterwards.
  ipp_t* response = ippNewResponse(request);
  ippDelete(request);
  if (answer.status != 0) ippSetStatusCode(response, static_cast<ipp_status_t>(answer.status));
  if (!answer.message.empty())
    ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, answer.message.c_str());
  if (answer.status == 0) {
    switch (operation) {
      case IPP_OP_GET_PRINTER_ATTRIBUTES: add_printer_attributes(response, uri, setup_, answer); break;
      case IPP_OP_CREATE_JOB: add_job(response, uri, job_id, IPP_JSTATE_PENDING, answer); break;
      case IPP_OP_SEND_DOCUMENT:
      case IPP_OP_PRINT_JOB: add_job(response, uri, job_id, IPP_JSTATE_PROCESSING, answer); break;
      case IPP_OP_GET_JOB_ATTRIBUTES: add_job(response, uri, job_id, IPP_JSTATE_COMPLETED, answer); break;
      // A cancel is answered by its status alone. It changes no stored state, so a later
      // Get-Job-Attributes says completed unless scripted otherwise.
      case IPP_OP_CANCEL_JOB: break;
      default: ippSetStatusCode(response, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED); break;
    }
  }
  if (answer.connection == Answer::Connection::Stutter) {
    write_half_a_response(http, response);
    ippDelete(response);
    wait_until_client_goes(httpGetFd(http), stop_);
    return false;
  }
  const bool closing = answer.connection == Answer::Connection::Close;
  const bool written = write_response(http, response, closing);
  ippDelete(response);
  if (!written || closing) return false;
  if (answer.connection != Answer::Connection::CloseWhenIdle) return true;
  // Closed as a printer closes an idle keep-alive connection.
  for (int idle = 0; idle < 2; ++idle)
    if (httpWait(http, 100)) return true;
  // Two waits of 100 ms passed without a request; had one come, the caller's loop would have
  // answered it on this connection.
  return false;
}

}  // namespace testing_support
