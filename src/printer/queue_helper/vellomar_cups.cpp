// SPDX-License-Identifier: MIT
// vellomar-cups: sends one print job of vellomar to a destination of the
// system's print service, or to a printer by its address (ipp://, ipps://),
// through libcups's destination API, as lp does. The program runs it for
// each job that goes to a queue; the protocol is in queue_protocol.hpp.
//
// This is the thin part that talks libcups; what the answers mean and what
// the job is (its document, medium, options, the busy pauses, whether it
// printed) the printer library decides. print() reads top to bottom: the
// destination found, the job planned and created, its document sent, and
// with --wait the job followed. Every way out of the job ends in main,
// where one rule says whether the job is cancelled: a job that was created
// and did not get its whole document is, so that nothing half-sent prints.

#include <cups/cups.h>
#include <getopt.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/posix_io.hpp"
#include "cups_destination.hpp"
#include "passwords.hpp"
#include "printer/destination.hpp"
#include "printer/frames.hpp"
#include "printer/helper_process.hpp"
#include "printer/ipp_answers.hpp"
#include "printer/job_document.hpp"
#include "printer/page_jobs.hpp"
#include "printer/text_pages.hpp"
#include "program_link.hpp"
#include "queue_protocol.hpp"

namespace queue_helper {
namespace {

namespace protocol = printer::queue_protocol;
namespace ipp = printer::ipp;
using printer::Document;
using Clock = std::chrono::steady_clock;

// How long a followed job's destination may be away (a scheduler that
// restarts, a printer that reboots) before the wait fails.
constexpr std::chrono::seconds kLongestAbsence{60};

// The library's IPP numbers are libcups's.
static_assert(ipp::kLastSuccess == IPP_STATUS_OK_EVENTS_COMPLETE && ipp::kForbidden == IPP_STATUS_ERROR_FORBIDDEN &&
              ipp::kNotAuthenticated == IPP_STATUS_ERROR_NOT_AUTHENTICATED &&
              ipp::kNotAuthorized == IPP_STATUS_ERROR_NOT_AUTHORIZED && ipp::kTimeout == IPP_STATUS_ERROR_TIMEOUT &&
              ipp::kNotFound == IPP_STATUS_ERROR_NOT_FOUND &&
              ipp::kDocumentFormatNotSupported == IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED &&
              ipp::kInternal == IPP_STATUS_ERROR_INTERNAL &&
              ipp::kServiceUnavailable == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE &&
              ipp::kNotAcceptingJobs == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS && ipp::kBusy == IPP_STATUS_ERROR_BUSY &&
              ipp::kAuthenticationCanceled == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED);
static_assert(ipp::kJobCanceled == IPP_JSTATE_CANCELED && ipp::kJobAborted == IPP_JSTATE_ABORTED &&
              ipp::kJobCompleted == IPP_JSTATE_COMPLETED && ipp::kPrinterStopped == IPP_PSTATE_STOPPED);

// ---- The command line ------------------------------------------------------

struct Arguments {
  std::string destination;  // a name, "" for the default, or a printer's address
  std::string title = "vellomar";
  std::string media;
  int width = 80;
  int copies = 0;  // 0: as the destination's saved options say
  int busy_limit_seconds = protocol::kDefaultBusyLimitSeconds;
  bool follow = false;  // --wait: until the job is printed
  bool ahead = false;   // --ahead: nothing changed at the destination before the job's frame
  bool sign = false;    // --sign: the job's lines are a sign's, its pages a sign's
  printer::Format format = printer::Format::Auto;
  std::string media_size;  // --media-size: no job, only the medium of the name
};

int number_argument(const char* text, int low, int high) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) fail(protocol::kOtherFailure, "bad helper argument");
  return static_cast<int>(value);
}

// Takes the options of argv (argv[0] first) into the arguments; the index
// of the first word that is no option.
int take_options(int argc, char** argv, Arguments& args) {
  static const option options[] = {{"format", required_argument, nullptr, 'f'},
                                   {"media", required_argument, nullptr, 'm'},
                                   {"width", required_argument, nullptr, 'w'},
                                   {"title", required_argument, nullptr, 'T'},
                                   {"copies", required_argument, nullptr, 'n'},
                                   {"busy-limit", required_argument, nullptr, 'b'},
                                   {"wait", no_argument, nullptr, 'W'},
                                   {"media-size", required_argument, nullptr, 'M'},
                                   {"sign", no_argument, nullptr, 's'},
                                   {"ahead", no_argument, nullptr, 'a'},
                                   {nullptr, 0, nullptr, 0}};
  int option = 0;
  optind = 0;  // from the start, for the command line and then the job's frame
  // NOLINTNEXTLINE(concurrency-mt-unsafe): getopt runs on the helper's one thread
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
      case 'M': args.media_size = optarg; break;
      case 's': args.sign = true; break;
      case 'a': args.ahead = true; break;
      default: fail(protocol::kOtherFailure, "bad helper argument");
    }
  }
  return optind;
}

Arguments parse(int argc, char** argv) {
  Arguments args;
  if (const int first = take_options(argc, argv, args); first < argc) args.destination = argv[first];
  return args;
}

// The job's own options, from the program's first frame ("J", then each
// option ended by a NUL); the input that ends first cuts the job short.
void take_job(Arguments& args, PasswordAsking& passwords) {
  std::string frame;
  if (!passwords.take_job_frame(frame) && read_frame(frame) != Frame::Read) end_cut_short();
  if (frame.empty() || frame[0] != protocol::kJobFrame) fail(protocol::kOtherFailure, "bad helper argument");
  std::vector<std::string> words = {"job"};
  for (std::size_t at = 1; at < frame.size();) {
    const std::size_t end = std::min(frame.find('\0', at), frame.size());
    words.push_back(frame.substr(at, end - at));
    at = end + 1;
  }
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (take_options(static_cast<int>(words.size()), argv.data(), args) < static_cast<int>(words.size()))
    fail(protocol::kOtherFailure, "bad helper argument");
}

// --media-size: the medium libcups knows by the name, on standard output.
int tell_media_size(const std::string& name) {
  const std::optional<printer::NamedMedium> medium = medium_known_to_libcups(name);
  if (!medium) return 1;
  const std::string line = medium->pwg_name + " " +
                           std::to_string(printer::hundredths_from_points(medium->size.width)) + " " +
                           std::to_string(printer::hundredths_from_points(medium->size.height)) + "\n";
  return base::write_all(STDOUT_FILENO, line) ? 0 : 1;
}

// ---- The job -------------------------------------------------------------------

// What the job sends, decided once the destination is known.
struct Plan {
  Document document = Document::Raw;
  const char* mime = nullptr;
  printer::Medium medium;        // of every document but raw bytes
  printer::RasterChoice raster;  // of PWG raster
  printer::JobOptions options;
  int copies_made_here = 1;  // for a destination that makes fewer copies than asked
};

Plan plan_job(const Arguments& args, const CupsDestination& destination) {
  const printer::DestinationFacts facts = destination.facts();
  Plan plan;
  plan.document = printer::document_for(args.format, facts);
  plan.mime = printer::document_mime(plan.document, facts.address);
  if (std::string refused = printer::refused_document_words(args.format, plan.document, facts); !refused.empty())
    fail(protocol::kOtherFailure, std::move(refused));
  if (plan.document != Document::Raw) plan.medium = destination.medium(args.media);
  if (plan.document == Document::PwgRaster) plan.raster = destination.raster();
  const printer::JobOptions saved = destination.saved_options();
  const bool job_a_page = plan.document == Document::JpegPages && !destination.takes_several_documents();
  const printer::Copies copies = printer::share_copies(args.copies, saved, destination.most_copies(), job_a_page);
  plan.copies_made_here = copies.made_here;
  plan.options = printer::job_options(plan.document, plan.medium, args.width, copies.option, saved);
  return plan;
}

// A job on the destination, created, given its documents and followed.
class Job {
 public:
  explicit Job(CupsDestination& destination) : destination_(destination) {}

  // Creates the job; a destination that is busy is asked again, with
  // growing pauses, up to the busy limit. A program that gives up
  // meanwhile ends it.
  void create(const Arguments& args, const printer::JobOptions& job_options) {
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : job_options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    const CupsOptions owned{count, options};
    ipp::BusyPauses pauses(std::chrono::seconds(args.busy_limit_seconds), Clock::now());
    id_ = 0;
    wholly_sent_ = false;
    bool waited = false;
    for (;;) {
      destination_.refresh();
      const ipp_status_t status = cupsCreateDestJob(destination_.http(), destination_.dest(), destination_.info(), &id_,
                                                    args.title.c_str(), count, options);
      end_if_program_gone();
      if (!ipp::failed(status)) {
        say_words(destination_.request_id(id_));
        say(Record::Job);
        return;
      }
      const char* words = cupsLastErrorString();
      if (waited && destination_.connection_lost(status)) {
        // The printer closed the connection while the job waited its turn
        // (an idle one, closed just as the job asked again): it is reached
        // again, and the wait goes on.
        destination_.reconnect();
      } else if (!ipp::answered_busy(status, words != nullptr ? words : "",
                                     [this] { return destination_.still_there(); })) {
        fail(destination_.failure(status));
      }
      waited = true;
      const auto pause = pauses.next(Clock::now());
      if (!pause) fail(protocol::kNotReady, "the printer stayed busy: " + destination_.last_words());
      if (pause->tell) {
        say_words("the printer is busy printing another job; waiting");
        say(Record::Busy);
      }
      if (program_gave_up_within(pause->length)) end_cut_short();
    }
  }

  // Starts a document of the job; `last` says it is the job's last.
  void start_document(const Arguments& args, const char* mime, bool last) {
    destination_.refresh();
    if (cupsStartDestDocument(destination_.http(), destination_.dest(), destination_.info(), id_, args.title.c_str(),
                              mime, 0, nullptr, last ? 1 : 0) != HTTP_STATUS_CONTINUE) {
      end_if_program_gone();
      fail(ipp::document_start_failure(cupsLastError(), destination_.last_words(),
                                       destination_.connection_lost(cupsLastError())));
    }
  }

  // Sends bytes of the document, in pieces, saying Alive as they go; a
  // program that went away meanwhile cuts the job short.
  void write(std::string_view bytes) {
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    while (!bytes.empty()) {
      end_if_program_gone();
      const std::string_view piece = bytes.substr(0, kPiece);
      if (cupsWriteRequestData(destination_.http(), piece.data(), piece.size()) != HTTP_STATUS_CONTINUE)
        fail(protocol::kWriteFault, "the connection was lost while the job was sent");
      bytes.remove_prefix(piece.size());
      heartbeat_.beat();
    }
  }

  // Reads the destination's answer to the document, and the job's state
  // in it: a job the destination has already aborted or cancelled (a
  // document it refused) did not print, and fails the helper in the
  // destination's words. (cupsFinishDestDocument reads the same answer,
  // but throws it away.) `last`: the job's last document, after which the
  // job has all of its document.
  void finish_document(bool last) { fail_unless_printing(answer_to_document(last)); }

  // The same answer, for a job a page: a page whose job did not print is
  // the caller's to tell, with the others.
  ipp::JobVerdict finish_page() { return verdict_of(answer_to_document(true)); }

 private:
  ipp_t* answer_to_document(bool last) {
    wholly_sent_ = last;
    ipp_t* response = cupsGetResponse(destination_.http(), destination_.resource().c_str());
    if (response == nullptr && reset_by_destination()) {
      // A connection reset before the answer: the destination dropped what
      // it had not read of the document, and the job did not get it all.
      wholly_sent_ = false;
      fail(protocol::kWriteFault, "the connection was lost while the job was sent");
    }
    if (response == nullptr) end_if_program_gone();
    if (auto failure = ipp::document_answer_failure(response != nullptr, cupsLastError(), destination_.last_words())) {
      ippDelete(response);
      fail(std::move(*failure));
    }
    return response;
  }

 public:
  // With --wait: asks after the job each second until it is printed, and
  // tells of new printer states meanwhile; the destination's words when it
  // was aborted or cancelled. Ends the helper, not the job, when the
  // program stops waiting.
  void follow() {
    if (id_ <= 0) return;
    ipp::JobVerdict verdict = follow_jobs({id_}).front();
    if (verdict.outcome == ipp::JobOutcome::NotPrinted) fail(protocol::kOtherFailure, std::move(verdict.why));
  }

  // Follows the jobs (a job a page) until each is printed, aborted or
  // cancelled: what became of each. A scheduler that restarts, or a printer
  // that closes the connection, is reached again, and the jobs followed on;
  // only one that stays away for long fails the wait.
  std::vector<ipp::JobVerdict> follow_jobs(const std::vector<int>& ids) {
    say(Record::Following);
    std::vector<ipp::JobVerdict> verdicts(ids.size());
    auto lost_since = Clock::time_point::max();  // when the destination went away, max while it is there
    for (std::size_t going = ids.size(); going > 0;) {
      // At most once a second; the program that stops waiting ends the
      // helper, and the jobs go on.
      if (program_gave_up_within(std::chrono::seconds(1))) stop_following();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (verdicts[i].outcome != ipp::JobOutcome::Going) continue;
        ipp_t* response = destination_.ask(job_attributes_request(ids[i]));
        if (response == nullptr && destination_.connection_gone()) {
          if (lost_since == Clock::time_point::max()) lost_since = Clock::now();
          if (Clock::now() - lost_since > kLongestAbsence)
            fail(protocol::kWriteFault, "the destination no longer answers about the job");
          (void)destination_.reach_again();  // one that fails is tried again a second later
          break;
        }
        lost_since = Clock::time_point::max();
        if (response == nullptr)
          fail(protocol::kWriteFault, "the destination no longer answers about the job: " + destination_.last_words());
        verdicts[i] = verdict_of(response);
        if (verdicts[i].outcome != ipp::JobOutcome::Going) --going;
      }
      if (going > 0 && lost_since == Clock::time_point::max()) destination_.tell(destination_.ask_state());
      say(Record::Alive);
    }
    return verdicts;
  }

  int id() const { return id_; }

  // The one rule for a job that ends early: one that exists and has not
  // had all of its document is cancelled, so that nothing half-sent
  // prints; one that has is left to print.
  bool to_cancel() const { return id_ > 0 && !wholly_sent_; }

  Heartbeat& heartbeat() { return heartbeat_; }

  // Cancels the job on a connection of its own: the job's own one is in
  // the middle of its document, which must not be finished.
  void cancel() {
    (void)destination_.cancel_job(id_);  // one that cannot be cancelled is left to the destination
    id_ = 0;
  }

 private:
  // Frees libcups's options when the job is created.
  struct CupsOptions {
    int count;
    cups_option_t* options;
    ~CupsOptions() { cupsFreeOptions(count, options); }
  };

  // Whether the job's connection was reset (an abortive close, which
  // drops what was sent and not read) rather than closed in order. libcups
  // calls both a broken pipe at times; the connection's own state tells
  // them apart: a reset one is closed, one closed in order waits for our
  // close.
  bool reset_by_destination() const {
    if (httpError(destination_.http()) == ECONNRESET) return true;
    tcp_info state{};
    socklen_t size = sizeof state;
    return getsockopt(httpGetFd(destination_.http()), IPPROTO_TCP, TCP_INFO, &state, &size) == 0 &&
           state.tcpi_state == TCP_CLOSE;
  }

  // The job's state in an answer about it, which the answer is freed of.
  static ipp::JobVerdict verdict_of(ipp_t* response) {
    const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    const char* printer_message =
        ippGetString(ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT), 0, nullptr);
    const char* job_message = ippGetString(ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT), 0, nullptr);
    ipp::JobVerdict verdict = ipp::job_verdict(state, printer_message != nullptr ? printer_message : "",
                                               job_message != nullptr ? job_message : "");
    ippDelete(response);
    return verdict;
  }

  // The same, where a job that did not print fails the helper in the
  // destination's words.
  static void fail_unless_printing(ipp_t* response) {
    ipp::JobVerdict verdict = verdict_of(response);
    if (verdict.outcome == ipp::JobOutcome::NotPrinted) fail(protocol::kOtherFailure, std::move(verdict.why));
  }

  static ipp_t* job_attributes_request(int id) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    static const char* const wanted[] = {"job-state", "job-state-message", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    return request;
  }

  CupsDestination& destination_;
  Heartbeat heartbeat_;
  int id_ = 0;
  bool wholly_sent_ = false;
};

// ---- The document -------------------------------------------------------------

// The job's rows, every frame up to the last; the input that ends first
// cuts the job short.
std::string read_rows() {
  std::string rows;
  std::string frame;
  for (;;) {
    const Frame read = read_frame(frame);
    if (read == Frame::Ended) end_cut_short();
    if (read == Frame::Finish) return rows;
    rows += frame;
  }
}

// Bytes and text go as their frames come; text laid out in pages. Copies
// that the destination does not make follow the first, each from a page
// of its own.
void stream_document(const Arguments& args, const Plan& plan, Job& job) {
  std::optional<printer::TextPages> pages;
  if (plan.document == Document::Text)
    pages.emplace(printer::text_layout(plan.medium.page, plan.medium.margins, args.width).lines_per_page);
  std::vector<std::string> frames;  // kept for the copies
  std::string frame;
  for (;;) {
    const Frame read = read_frame(frame);
    if (read == Frame::Ended) end_cut_short();
    if (read == Frame::Finish) break;
    job.write(pages ? pages->next(frame) : frame);
    if (plan.copies_made_here > 1) frames.push_back(frame);
  }
  for (int copy = 1; copy < plan.copies_made_here; ++copy) {
    if (pages) job.write(pages->end_page());
    for (const std::string& kept : frames) job.write(pages ? pages->next(kept) : kept);
  }
  say(Record::Sent);
  job.finish_document(true);
}

// The page document of the job's rows, on the job's medium, saying Alive
// while the page helper works. The one place where the queue helper runs a
// page helper; a program that goes away meanwhile cuts the job short.
std::string make_pages(const Arguments& args, const Plan& plan, const std::string& rows, Heartbeat& heartbeat) {
  printer::PageRequest request;
  request.kind = printer::page_kind(plan.document);
  request.width = args.width;
  request.page = plan.medium.page;
  request.margins = plan.medium.margins;
  request.title = args.title;
  request.sign = args.sign;
  request.copies = plan.copies_made_here;
  request.resolution = plan.raster.resolution;
  request.color_type = plan.raster.color_type;
  printer::PageDocument made = printer::make_page_document(
      printer::installed_helper(printer::page_helper_name(request.kind)), request, rows, [&heartbeat] {
        heartbeat.beat();
        return !program_gone();
      });
  end_if_program_gone();
  if (made.error != ErrorCode::None) fail(made.error, std::move(made.note));
  return std::move(made.bytes);
}

// JPEG pages to a printer that takes one document a job: a job a page,
// each created, sent and (with --wait) followed under the same rules as the
// first, whose job is already there. A page that does not print does not
// stop the others; the pages lost are named, with those that printed. A
// failure that ends the job names the pages it left unsent.
void send_page_jobs(const Arguments& args, const Plan& plan, const std::vector<std::string_view>& pages, Job& job) {
  std::vector<printer::PageOutcome> outcomes(pages.size());
  std::vector<int> ids;
  std::size_t page = 0;
  try {
    for (; page < pages.size(); ++page) {
      if (page > 0) {
        say_page(page + 1);
        job.create(args, plan.options);
        say(Record::Ready);
      }
      job.start_document(args, plan.mime, true);
      job.write(pages[page]);
      say(Record::Sent);
      const ipp::JobVerdict taken = job.finish_page();
      outcomes[page] = {taken.outcome == ipp::JobOutcome::NotPrinted, taken.why};
      ids.push_back(taken.outcome == ipp::JobOutcome::NotPrinted ? 0 : job.id());
    }
  } catch (Ending& ending) {
    if (ending.error == ErrorCode::None || page == 0) throw;
    for (std::size_t unsent = page; unsent < pages.size(); ++unsent) outcomes[unsent] = {true, ending.words};
    ending.words = printer::lost_pages_words(outcomes, false);
    throw;
  }
  if (args.follow) {
    std::vector<int> followed;
    for (const int id : ids)
      if (id > 0) followed.push_back(id);
    const std::vector<ipp::JobVerdict> verdicts = job.follow_jobs(followed);
    for (std::size_t i = 0, next = 0; i < ids.size(); ++i) {
      if (ids[i] <= 0) continue;
      const ipp::JobVerdict& verdict = verdicts[next++];
      if (verdict.outcome == ipp::JobOutcome::NotPrinted) outcomes[i] = {true, verdict.why};
    }
  }
  if (std::string lost = printer::lost_pages_words(outcomes, args.follow); !lost.empty())
    fail(protocol::kOtherFailure, std::move(lost));
}

// A page document goes as one document; JPEG pages as one document a page,
// of one job where the printer takes several documents a job, or else of a
// job a page.
void send_pages(const Arguments& args, const Plan& plan, const std::string& document,
                const CupsDestination& destination, Job& job) {
  if (plan.document != Document::JpegPages) {
    job.start_document(args, plan.mime, true);
    job.write(document);
    say(Record::Sent);
    job.finish_document(true);
    if (args.follow) job.follow();
    return;
  }
  const std::vector<std::string_view> pages = printer::split_frames(document);
  // No page would leave a job with no document, which nothing prints.
  if (pages.empty()) fail(protocol::kOtherFailure, "the page document could not be made");
  if (!destination.takes_several_documents()) return send_page_jobs(args, plan, pages, job);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const bool last_page = i + 1 == pages.size();
    job.start_document(args, plan.mime, last_page);
    job.write(pages[i]);
    if (last_page) say(Record::Sent);
    job.finish_document(last_page);
  }
  if (args.follow) job.follow();
}

// ---- The job, from start to end -----------------------------------------------

void print(Arguments args, CupsDestination& destination, Job& job, PasswordAsking& passwords) {
  // Found, and asked about itself, while the program does its own work;
  // then the job itself. A helper started ahead of a job that may never
  // come makes no temporary queue before it.
  destination.find(args.destination);
  const bool describe_with_the_job = args.ahead && destination.description_makes_a_queue();
  if (!describe_with_the_job) destination.describe();
  take_job(args, passwords);
  if (describe_with_the_job) destination.describe();
  destination.tell_state();
  const Plan plan = plan_job(args, destination);
  say(Record::Connected);
  job.create(args, plan.options);
  // A page document is made of the whole job, once its frames are in; the
  // other documents go as they come.
  const bool pages = printer::is_page_document(plan.document);
  if (!pages) job.start_document(args, plan.mime, true);
  passwords.stop();
  say(Record::Ready);
  if (pages) {
    const std::string rows = read_rows();
    send_pages(args, plan, make_pages(args, plan, rows, job.heartbeat()), destination, job);
  } else {
    stream_document(args, plan, job);
    if (args.follow) job.follow();
  }
}

}  // namespace
}  // namespace queue_helper

int main(int argc, char** argv) {
  using namespace queue_helper;
  // A password passes through: no core dump may keep it, nor another
  // process of the user read it (PR_SET_DUMPABLE also guards ptrace and
  // /proc/PID/mem).
  const rlimit no_core{0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // The program decides when the job ends: by its input, not by a signal
  // meant for the program.
  // (Setting a disposition fails only for a signal number that is wrong.)
  (void)std::signal(SIGINT, SIG_IGN);
  (void)std::signal(SIGTERM, SIG_IGN);
  (void)std::signal(SIGHUP, SIG_IGN);
  (void)std::signal(SIGPIPE, SIG_IGN);
  PasswordAsking passwords;
  cupsSetPasswordCB2(PasswordAsking::ask, &passwords);
  CupsDestination destination(passwords);
  Job job(destination);
  try {
    const Arguments args = parse(argc, argv);
    if (!args.media_size.empty()) return tell_media_size(args.media_size);
    print(args, destination, job, passwords);
    say(Record::Done);
    return 0;
  } catch (const Ending& ending) {
    if (job.to_cancel()) job.cancel();
    if (ending.error != ErrorCode::None) {
      say_words(ending.words);
      say(Record::Failed, ending.error);
    }
    return ending.status;
  }
}
