// SPDX-License-Identifier: MIT
#pragma once
// A small IPP printer played by the tests, on a free port of 127.0.0.1,
// that answers each operation as the test scripts it: a sequence of
// answers an operation, the last one repeated once the others are used.
// It plays what no real printer does on request: busy and then ready, a
// 503 after a busy answer, a password asked for the document only, a state
// that changes in the middle of a job, a job aborted after two looks, a
// connection closed or reset in the middle of a document, an answer that
// never comes. Keep ippeveprinter for what only a real printer shows.
//
// Every connection is served on a thread of its own, as a printer serves
// a job's connection and the one that cancels it at once.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedPrinter {
 public:
  // How one request is answered.
  struct Answer {
    int status = 0;       // the IPP status: 0 successful-ok, 0x0507 busy ...
    std::string message;  // status-message
    // The job's state in the answer (3 pending ... 9 completed); 0 for the
    // operation's own: Create-Job pending, Send-Document processing,
    // Get-Job-Attributes completed.
    int job_state = 0;
    std::string job_message;  // job-state-message
    // A job-state-message of this many bytes (up to 65535), longer than the
    // 32767 that libcups writes or reads; 0 for none.
    std::size_t oversized_job_message = 0;
    std::string job_printer_message;  // job-printer-state-message
    // printer-state-reasons of the printer's attributes ("none" when none),
    // and printer-state-message.
    std::vector<std::string> reasons;
    std::string printer_message;
    // "USER:PASSWORD" that the request must carry (HTTP Basic); until it
    // does, it is answered 401, as a printer that wants a password.
    std::string password;
    enum class Connection {
      Keep,           // answered, and kept open
      CloseWhenIdle,  // answered; closed when no request comes for a fifth of a second
      Close,          // answered with "Connection: close", and closed
      HangUp,         // the whole request is read, and the connection closed with no answer
      Reset,          // part of the document is read, and the connection reset
      Stall,          // the request is read and never answered
      Hold,           // the request's head is read, its document never, and no answer comes
      Stutter,        // half of the answer is written, the rest never
    };
    Connection connection = Connection::Keep;

    // The usual answers, by what is special in them.
    static Answer refusing(int status, std::string message = {});
    static Answer closing(Connection connection);
    static Answer job_in_state(int state, std::string job_message = {});
    static Answer printer_reasons(std::vector<std::string> reasons);
    static Answer wanting_password(std::string user_and_password);
  };

  // What the printer says of itself.
  struct Setup {
    std::vector<std::string> formats = {"application/pdf", "application/octet-stream", "text/plain"};
    std::string media_default = "iso_a4_210x297mm";
    int most_copies = 999;          // copies-supported 1-most
    bool several_documents = true;  // multiple-document-jobs-supported
  };

  explicit ScriptedPrinter(Setup setup);
  ScriptedPrinter();
  ~ScriptedPrinter();
  ScriptedPrinter(const ScriptedPrinter&) = delete;
  ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;

  // The answers to the operation ("Create-Job"), in order. An operation
  // with no script is answered successful-ok.
  void script(const std::string& operation, std::vector<Answer> answers);
  // The answers to Get-Job-Attributes for one job (the jobs are numbered
  // from 7, a Create-Job each), before the operation's own script.
  void script_job(int job, std::vector<Answer> answers);

  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
  // The documents received whole, and the operations asked, in order.
  std::vector<std::string> documents();
  std::vector<std::string> operations();
  // How often the operation was asked.
  int asked(const std::string& operation);
  // How often it was answered 401 for want of the password.
  int refused(const std::string& operation);
  // Waits up to `limit` until the operation was asked `times`; false if not.
  bool wait_until_asked(const std::string& operation, int times, std::chrono::milliseconds limit);
  // Connections that are open now.
  int open_connections() const { return open_connections_; }

 private:
  void serve();
  void serve_connection(void* http);
  // Answers one request; false when the connection is to close.
  bool answer_request(void* http);
  // The next answer for the operation (on the job, where it names one).
  Answer next_answer(const std::string& operation, int job);

  Setup setup_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_connections_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, std::vector<Answer>> scripts_;
  std::map<std::string, std::size_t> used_;
  std::vector<std::string> documents_;
  std::vector<std::string> operations_;
  std::vector<std::string> refused_;
};

}  // namespace testing_support
