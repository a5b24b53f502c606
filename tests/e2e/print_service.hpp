// SPDX-License-Identifier: MIT
#pragma once
// A real print service for the tests: a private CUPS scheduler on a free
// port of 127.0.0.1, and a network printer played by the test.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/local_network.hpp"
#include "support/temp_dir.hpp"

namespace e2e {

using namespace std::chrono_literals;

// A port of 127.0.0.1 (of the network's, when one is given) that nobody
// else is given while this lives: a socket bound to it that listens on
// nothing. A connection to it is refused; a server the test starts there
// still listens on it (CUPS's servers bind with SO_REUSEADDR, which shares
// a port with a socket that does not listen), and no other test's server,
// nor the near end of any connection, takes it first. (A port found free
// and given back is free only until the next bind or connect on the
// machine.)
class ReservedPort {
 public:
  explicit ReservedPort(const LocalNetwork* network = nullptr);
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;

  int number() const { return number_; }

 private:
  int fd_ = -1;
  int number_ = 0;
};

// A printer that speaks the JetDirect protocol (socket://): it accepts one
// connection a job and keeps every byte of it.
class SocketPrinter {
 public:
  SocketPrinter();
  // Listening on the network's loopback instead of the machine's.
  explicit SocketPrinter(const LocalNetwork& network);
  ~SocketPrinter();
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  int port() const { return port_; }
  // The address a queue's device has. CUPS's socket backend asks a printer
  // for its state by SNMP first, for seconds where nothing answers it; this
  // printer has no SNMP agent, so the backend is told not to ask.
  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_) + "/?snmp=false"; }
  // The jobs received so far, each whole.
  std::vector<std::string> jobs();
  // Waits until `count` jobs have come.
  bool wait_for_jobs(std::size_t count, std::chrono::milliseconds limit = 10s);

 private:
  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;

  void serve();
};

struct DriverlessOptions {
  // What it takes ("application/pdf,image/pwg-raster,..."), "" for
  // ippeveprinter's own choice (raster only).
  std::string formats;
  // Its name, which DNS-SD announces.
  std::string name = "Test Printer";
  // The network it is on, where DNS-SD announces it; none: localhost only,
  // unannounced.
  const LocalNetwork* network = nullptr;
  // A PAM service of the network's: the printer then asks every job for a
  // user and password (HTTP Basic).
  std::string password_service;
};

// A driverless printer: CUPS's simulated IPP Everywhere printer
// (ippeveprinter) on localhost, taking the document formats it is given and
// keeping every document it receives. It prints each job at once, unless a
// test keeps it busy (keep_busy). It needs a D-Bus system bus to start: on
// a network of the tests' own it has that network's, elsewhere one of its
// own, on a socket in its directory.
class DriverlessPrinter {
 public:
  // While one lives, the printer goes on printing the job it has (or gets
  // next) and answers every other with "busy"; the job ends when it goes.
  class Busy {
   public:
    explicit Busy(const std::string& lock);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    int fd_ = -1;
  };

  explicit DriverlessPrinter(const std::string& formats = "")
      : DriverlessPrinter(DriverlessOptions{formats, "Test Printer", nullptr, ""}) {}
  // `attributes`, when given, are its own, as ippeveprinter's attributes
  // file (-a) gives them ("ATTR keyword media-default iso_a4_210x297mm"):
  // they stand in for its own media and raster attributes, so they name
  // all of those. The formats then go in among them.
  explicit DriverlessPrinter(const DriverlessOptions& options, const std::string& attributes = "");
  ~DriverlessPrinter();
  DriverlessPrinter(const DriverlessPrinter&) = delete;
  DriverlessPrinter& operator=(const DriverlessPrinter&) = delete;

  std::string uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }
  // Its DNS-SD service address: "ipp://Test%20Printer._ipp._tcp.local/".
  std::string service_uri(const std::string& scheme = "ipp") const;
  // The name lpstat -e lists it by: "Test_Printer".
  std::string queue_name() const;
  // What it holds of a job, each attribute as text.
  std::map<std::string, std::string> job_attributes(int job) const;
  // The documents received so far, in the order of their jobs: file name
  // and bytes.
  std::vector<std::pair<std::string, std::string>> documents() const;
  bool wait_for_documents(std::size_t count, std::chrono::milliseconds limit = 20s) const;
  // Keeps the printer busy with its job for as long as the answer lives.
  [[nodiscard]] std::unique_ptr<Busy> keep_busy() const;
  // Puts `sheets` of Letter in its main tray, as a person does on its web
  // form (/media): none makes it say so (media-empty-report, and
  // media-empty-warning while it holds a job) and hold its jobs.
  void load_paper(int sheets) const;

 private:
  // What ippeveprinter wrote, for a failure's message.
  std::string log() const;

  testing_support::TempDir dir_;
  std::string name_;
  const LocalNetwork* network_;
  ReservedPort reserved_;
  int port_ = 0;
  pid_t bus_ = -1;
  pid_t printer_ = -1;
};

struct PrintServiceOptions {
  // The network it runs on; none: the machine's own loopback.
  const LocalNetwork* network = nullptr;
  // It lists, and makes temporary queues for, the printers DNS-SD finds.
  bool browsing = false;
  // Every job needs the user's password (HTTP Basic), as a policy of
  // "AuthType Basic" makes it; the scheduler asks the network's PAM
  // service "cups".
  bool passwords = false;
};

// cupsd -f with its own configuration, spool and logs in a temporary
// directory; stopped when this goes, also when a test fails.
class PrintService {
 public:
  explicit PrintService(PrintServiceOptions options = {});
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // "127.0.0.1:PORT", what CUPS_SERVER names.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // The environment a client of this scheduler needs.
  std::vector<std::string> client_env() const;

  // lpadmin: a raw queue whose device is the URI, accepting jobs.
  void add_raw_queue(const std::string& name, const std::string& device_uri);
  // lpadmin -m everywhere: a driverless queue for the printer at the URI.
  void add_driverless_queue(const std::string& name, const std::string& printer_uri);
  // A queue with the driver of a PPD file, whose device is the URI.
  void add_queue_with_ppd(const std::string& name, const std::string& device_uri, const std::string& ppd);
  // A queue with CUPS's text-only driver, whose device is the URI.
  void add_text_only_queue(const std::string& name, const std::string& device_uri);
  void set_default(const std::string& name);
  // cupsreject: the queue refuses new jobs.
  void reject_jobs(const std::string& name);
  // Starts the scheduler (again); waits until it answers.
  void start();
  // Ends the scheduler at once, as a crash or a power cut would.
  void stop();
  // Stops the scheduler as the system stops it, and ends whatever of its
  // jobs is still running; waits for all of it.
  void shut_down();
  // lpstat's list of the jobs that were printed to their end.
  std::string completed_jobs();
  // What the scheduler holds of a job, each attribute as text.
  std::map<std::string, std::string> job_attributes(int job);
  // The scheduler's error log, for a failure's message.
  std::string error_log() const;
  // What a client command prints, run against this scheduler.
  std::string run_client(const std::string& command);
  // The test's HOME, where ~/.cups/lpoptions is.
  const std::string& home() const { return dir_.path(); }

 private:
  void write_configuration();

  PrintServiceOptions options_;
  testing_support::TempDir dir_;
  ReservedPort reserved_;  // the same port each time it starts
  int port_ = 0;
  pid_t pid_ = -1;
  uid_t uid_ = 0;  // whom the scheduler runs as
  gid_t gid_ = 0;
};

// The attributes of an A4 printer, for DriverlessPrinter: A4 its default
// and what it has loaded (Letter and Legal it takes too), PWG raster at 300
// dpi in grey, and the copies it makes itself ("1-1": none).
std::string a4_printer_attributes(const std::string& copies = "1-999");

// What an IPP service holds of a job (Get-Job-Attributes), each attribute
// as text; asked from inside the network when one is given.
std::map<std::string, std::string> job_attributes_at(const std::string& printer_uri, int job,
                                                     const LocalNetwork* network = nullptr);

}  // namespace e2e
