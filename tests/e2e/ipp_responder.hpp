// SPDX-License-Identifier: MIT
#pragma once
// A small IPP printer played by the tests, on a free port of 127.0.0.1: it
// answers what a job asks (Get-Printer-Attributes, Create-Job,
// Send-Document, Cancel-Job) and then answers the document as the test
// says, which no real printer does on request.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class IppResponder {
 public:
  enum class Answer {
    Completed,            // the job is taken, and done
    Aborted,              // the answer to the document says the job was aborted
    Canceled,             // ... or cancelled
    HangUpAfterDocument,  // the whole document is read, then the connection closes
    AbortedLater,         // the job is taken, and aborted after two looks at it
    PrintsForever,        // the job is taken and never done
    // Create-Job is answered "busy", and the connection closes a moment
    // after, as a printer closes an idle keep-alive connection; the next
    // Create-Job is read and the connection closed with no answer, as when
    // the printer closes it just as the request comes; then as Completed.
    BusyAndClosing,
  };
  // `words`: the job-state-message of the answer. `reasons`: the
  // printer-state-reasons it gives ("none" when empty).
  explicit IppResponder(Answer answer, std::string words = "", std::vector<std::string> reasons = {});
  ~IppResponder();
  IppResponder(const IppResponder&) = delete;
  IppResponder& operator=(const IppResponder&) = delete;

  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
  // The documents received whole, and the operations asked, in order.
  std::vector<std::string> documents();
  std::vector<std::string> operations();
  // How often the operation was asked ("Get-Job-Attributes").
  int asked(const std::string& operation);

 private:
  void serve();
  // Answers one request; false when the connection is to close.
  bool answer_request(void* http);

  Answer answer_;
  std::string words_;
  std::vector<std::string> reasons_;
  int looks_ = 0;  // Get-Job-Attributes asked so far
  int busy_answers_ = 0;
  bool close_when_idle_ = false;  // the connection closes if no request comes soon
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> documents_;
  std::vector<std::string> operations_;
};

}  // namespace e2e
