// SPDX-License-Identifier: MIT
#pragma once
// One destination of a job, as lp finds it through libcups: a queue, a
// class, an instance or the default through the scheduler, or a printer by
// its address reached directly; what it is and takes, and its state told.

#include <cups/cups.h>

#include <optional>
#include <string>
#include <vector>

#include "passwords.hpp"
#include "printer/ipp_answers.hpp"
#include "printer/job_document.hpp"
#include "printer/job_medium.hpp"
#include "printer/printer_state.hpp"

namespace queue_helper {

// A medium by a name libcups knows: PWG ("iso_a4_210x297mm"), IPP legacy
// ("iso-b5", "na-letter") or PPD ("B5", "Letter"); with its size.
std::optional<printer::NamedMedium> medium_known_to_libcups(const std::string& name);

class CupsDestination {
 public:
  explicit CupsDestination(const PasswordAsking& passwords) : passwords_(passwords) {}
  ~CupsDestination();
  CupsDestination(const CupsDestination&) = delete;
  CupsDestination& operator=(const CupsDestination&) = delete;

  // Finds the destination by its name ("" for the default) or address,
  // and connects to it; fails when it is not there or cannot be reached.
  void find(const std::string& name);
  // Whether asking it about itself makes the print service's temporary
  // queue for it: a printer that DNS-SD found with no queue yet.
  bool description_makes_a_queue() const;
  // Asks the destination found about itself (and a class about its
  // members); fails when it cannot answer or rejects jobs.
  void describe();

  // Tells the printer's state when it says a person must act. A
  // queue's state came with it; only one that is stopped or has reasons is
  // asked again, for the words of its message. A printer by its address is
  // asked.
  void tell_state();
  // Tells what in the state needs a person and was not told before, each
  // thing once.
  void tell(const printer::PrinterState& state);
  printer::PrinterState ask_state();

  // What the job's plan is made from.
  printer::DestinationFacts facts() const;
  // The raster resolution and colour type from those it lists.
  printer::RasterChoice raster() const;
  // The medium of a page document: the one the command line names, else
  // the destination's saved one (lpoptions), else its own default, else the
  // system's paper; with the margins the destination gives for it.
  printer::Medium medium(const std::string& asked_on_command_line) const;
  // What lp calls the job of the id: "office-42" through a queue (its name,
  // also for an instance or the default), the id by its address.
  std::string request_id(int id) const;
  // The most copies it makes of a document itself (copies-supported);
  // nothing when it does not say.
  std::optional<int> most_copies() const;
  // Whether it takes several documents in one job.
  bool takes_several_documents() const;
  // The user's saved options for it (lpoptions, an instance's).
  printer::JobOptions saved_options() const;
  // A destination that answered "service unavailable" is still there, and
  // busy, when its connection lives (a printer by its address) or the
  // scheduler answers (a queue).
  bool still_there() const;

  // Whether a request that failed with `status` lost its connection (no
  // answer came, the printer closed it, the scheduler no longer answers),
  // rather than being refused.
  bool connection_lost(ipp_status_t status) const;
  // Whether the job's connection is gone (a scheduler that restarted, a
  // printer that closed or reset it), whether or not the destination
  // answers a new one.
  bool connection_gone() const;
  // Opens the job's connection again; fails when nobody answers there any
  // more.
  void reconnect();
  // Opens the job's connection again; false when nobody answers yet.
  bool reach_again();
  // Before a request: a connection that the destination closed meanwhile
  // (an idle one, a scheduler that restarted) is opened again, as libcups
  // does with its own default connection. One that cannot be leaves the
  // request to fail by itself.
  void refresh();
  // One request on the job's connection; the answer, or nullptr.
  ipp_t* ask(ipp_t* request);
  // Cancels the job on a connection of its own, for the job's own one may
  // be in the middle of its document, with the job's own credentials (the
  // password it was given is forgotten by then); waits ten seconds at most
  // for the answer. Whether the destination cancelled it.
  bool cancel_job(int id) const;
  // The destination's words for the last failed request; what happened,
  // for one that got no answer.
  std::string last_words() const;
  // The failure of a request that failed with `status`, as the program
  // tells it: not ready (24) where nobody answers any more, else as
  // ipp::request_failure says.
  printer::ipp::Failure failure(ipp_status_t status) const;

  // How a request on the job's connection waits: libcups asks each second
  // that nothing comes whether it goes on (see go_on_waiting).
  struct Waiting {
    int seconds = 0;   // silent seconds of the request so far
    int patience = 0;  // how many it may have; 0: as many as it takes
    bool ran_out = false;
  };

  // The job's connection: to the printer by its address, or to the
  // scheduler libcups is set up for, as libcups's default connection, for
  // every named destination.
  http_t* http() const { return http_; }
  cups_dest_t* dest() const { return dest_; }
  cups_dinfo_t* info() const { return info_; }
  // Where the destination takes its requests.
  const std::string& resource() const { return resource_; }

 private:
  // The destination's own default medium (media-default, else
  // media-col-default), as it lists it or by name; else the system's paper.
  printer::Medium default_medium() const;
  // The name of its default medium, "" when it gives none.
  std::string default_media_name() const;
  // The credentials the job's connection carries (HTTP Authorization),
  // given to another connection of the job.
  void take_credentials(http_t* http) const;
  const char* option(const char* name) const;
  ipp_attribute_t* supported(const char* name) const;
  void find_named_destination();
  void find_printer_by_address();
  // The destination's description, asked on the job's connection.
  cups_dinfo_t* ask_description();
  void copy_info();
  void check_accepting() const;
  // A class's members' printer-make-and-model (member-names, each asked
  // of the scheduler).
  void find_members();
  // The printer's address for requests about it and its jobs.
  std::string printer_uri() const;

  const PasswordAsking& passwords_;
  std::string name_;
  bool address_ = false;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  std::string resource_;
  cups_dinfo_t* info_ = nullptr;
  Waiting waiting_;
  printer::StateTeller teller_{true};       // of what the printer's state says, each thing once
  std::vector<std::string> member_models_;  // of a class
};

}  // namespace queue_helper
