// SPDX-License-Identifier: MIT
#include "cups_destination.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "printer/ipp_answers.hpp"
#include "program_link.hpp"
#include "system_paper/system_paper.hpp"

namespace queue_helper {

namespace {

namespace protocol = printer::queue_protocol;
namespace ipp = printer::ipp;

// How long a connection to the scheduler or the printer may take.
constexpr int kConnectTimeoutMs = 10000;

bool is_address(const std::string& name) { return name.rfind("ipp://", 0) == 0 || name.rfind("ipps://", 0) == 0; }

// A DNS-SD service's address: "ipp://Study%20Printer._ipp._tcp.local/".
bool is_service_address(const std::string& uri) { return uri.find("._tcp") != std::string::npos; }

// The medium by any name libcups knows: PWG ("iso_a4_210x297mm"), IPP
// legacy ("a4", "na-letter") or PPD ("Letter", "A4").
const pwg_media_t* known_medium(const std::string& name) {
  if (const pwg_media_t* pwg = pwgMediaForPWG(name.c_str())) return pwg;
  if (const pwg_media_t* legacy = pwgMediaForLegacy(name.c_str())) return legacy;
  return pwgMediaForPPD(name.c_str());
}

// A medium by any name libcups or the program knows, with its size.
std::optional<printer::NamedMedium> named_medium(const std::string& name) {
  if (auto known = medium_known_to_libcups(name)) return known;
  if (const auto size = printer::media_size(name)) return printer::NamedMedium{printer::pwg_media_name(name), *size};
  return std::nullopt;
}

// The system's paper (libpaper's), by the PWG name of its size.
printer::NamedMedium system_paper_medium() {
  const printer::PageSize paper = printer::system_paper();
  const pwg_media_t* pwg =
      pwgMediaForSize(printer::hundredths_from_points(paper.width), printer::hundredths_from_points(paper.height));
  return {pwg != nullptr ? pwg->pwg : "iso_a4_210x297mm", paper};
}

printer::ListedMedium listed(const cups_size_t& size) {
  return {size.media, size.width, size.length, size.left, size.bottom, size.right, size.top};
}

// How long a printer by its address may say nothing while it describes
// itself, in all, before it is asked again.
constexpr int kDescriptionPatience = 5;

// libcups asks this each second that a request of the job waits with
// nothing coming: the wait goes on for as long as the program is there and
// the patience lasts (none: for ever). A program that went away (or gave
// up) ends the wait, and so the job, by the one rule.
int go_on_waiting(http_t* /*http*/, void* data) {
  auto& waiting = *static_cast<CupsDestination::Waiting*>(data);
  if (program_gone()) return 0;
  waiting.ran_out = waiting.patience > 0 && ++waiting.seconds >= waiting.patience;
  return waiting.ran_out ? 0 : 1;
}

// A connection that waits for the destination as long as it lives and the
// program is there: keepalive probes find a printer that went away, where a
// fixed time-out would call a job the printer still prints a failure.
void keep_alive(http_t* http, CupsDestination::Waiting& waiting) {
  httpSetTimeout(http, 1.0, go_on_waiting, &waiting);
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

// The errors of a connection that is gone, as the system gives them.
bool connection_errno(int error) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETDOWN: return true;
    default: return false;
  }
}

// Whether a connection got as far as connecting: past that, its name was
// known.
int note_progress(void* data, unsigned flags, cups_dest_t* /*dest*/) {
  if ((flags & CUPS_DEST_FLAGS_CONNECTING) != 0) *static_cast<bool*>(data) = true;
  // The search goes on while the program is there.
  return program_gone() ? 0 : 1;
}

// A connection to the scheduler libcups is set up for (CUPS_SERVER,
// client.conf, the local one), as libcups's own default connection is made.
http_t* connect_to_scheduler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
}

// cupsGetNamedDest says "not found" also when no scheduler answers at all;
// the connection itself tells the two apart.
ErrorCode missing_destination_error() {
  http_t* http = connect_to_scheduler();
  if (http == nullptr) return protocol::kNotReady;
  httpClose(http);
  return protocol::kNoSuchQueue;
}

// A cancel goes to a destination that may not answer, and the helper does
// not wait for it for ever: ten seconds at most, after the connection.
int for_ten_seconds(http_t* /*http*/, void* data) {
  int& waited = *static_cast<int*>(data);
  return ++waited < 10 ? 1 : 0;
}

}  // namespace

std::optional<printer::NamedMedium> medium_known_to_libcups(const std::string& name) {
  const pwg_media_t* pwg = known_medium(name);
  if (pwg == nullptr || pwg->width <= 0 || pwg->length <= 0) return std::nullopt;
  return printer::NamedMedium{
      pwg->pwg, {printer::points_from_hundredths(pwg->width), printer::points_from_hundredths(pwg->length)}};
}

CupsDestination::~CupsDestination() {
  cupsFreeDestInfo(info_);
  cupsFreeDests(1, dest_);
  httpClose(http_);
}

void CupsDestination::find(const std::string& name) {
  name_ = name;
  address_ = is_address(name);
  teller_ = printer::StateTeller(!address_);
  if (address_) {
    find_printer_by_address();
  } else {
    find_named_destination();
  }
}

bool CupsDestination::description_makes_a_queue() const {
  // A queue of the print service's own has its address there.
  return !address_ && option("printer-uri-supported") == nullptr;
}

void CupsDestination::describe() {
  copy_info();
  check_accepting();
  find_members();
}

void CupsDestination::find_members() {
  const char* type = option("printer-type");
  if (address_ || type == nullptr || (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_CLASS) == 0) return;
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "member-names");
  ipp_t* response = ask(request);
  ipp_attribute_t* names = ippFindAttribute(response, "member-names", IPP_TAG_NAME);
  for (int i = 0; i < ippGetCount(names); ++i) {
    cups_dest_t* member = cupsGetNamedDest(http_, ippGetString(names, i, nullptr), nullptr);
    const char* model =
        member != nullptr ? cupsGetOption("printer-make-and-model", member->num_options, member->options) : nullptr;
    member_models_.emplace_back(model != nullptr ? model : "");
    cupsFreeDests(1, member);
  }
  ippDelete(response);
}

void CupsDestination::tell_state() {
  if (!address_) {
    const char* state = option("printer-state");
    const char* reasons = option("printer-state-reasons");
    const bool stopped = state != nullptr && std::atoi(state) == ipp::kPrinterStopped;
    printer::PrinterState known;
    if (reasons != nullptr) known.reasons = printer::state_reasons(reasons);
    if (!stopped && printer::printer_state_words(known, true).empty()) return;
  }
  tell(ask_state());
}

void CupsDestination::tell(const printer::PrinterState& state) {
  const std::string words = teller_.news(state);
  if (words.empty()) return;
  say_words(words);
  say(Record::Notice);
}

printer::PrinterState CupsDestination::ask_state() {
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

printer::DestinationFacts CupsDestination::facts() const {
  printer::DestinationFacts facts;
  facts.address = address_;
  if (const char* model = option("printer-make-and-model")) facts.make_and_model = model;
  facts.member_models = member_models_;
  ipp_attribute_t* formats = supported("document-format");
  for (int i = 0; i < ippGetCount(formats); ++i) facts.formats.emplace_back(ippGetString(formats, i, nullptr));
  return facts;
}

printer::RasterChoice CupsDestination::raster() const {
  std::vector<printer::RasterResolution> resolutions;
  ipp_attribute_t* listed = supported("pwg-raster-document-resolution");
  for (int i = 0; i < ippGetCount(listed); ++i) {
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(listed, i, &y, &units);
    resolutions.push_back({x, units == IPP_RES_PER_CM});
  }
  std::optional<std::vector<std::string>> types;
  if (ipp_attribute_t* attribute = supported("pwg-raster-document-type")) {
    types.emplace();
    for (int i = 0; i < ippGetCount(attribute); ++i) types->emplace_back(ippGetString(attribute, i, nullptr));
  }
  return printer::choose_raster(resolutions, types);
}

std::string CupsDestination::default_media_name() const {
  if (ipp_attribute_t* media = cupsFindDestDefault(http_, dest_, info_, "media"))
    if (const char* name = ippGetString(media, 0, nullptr); name != nullptr && *name != '\0') return name;
  ipp_attribute_t* col = cupsFindDestDefault(http_, dest_, info_, "media-col");
  ipp_t* collection = col != nullptr ? ippGetCollection(col, 0) : nullptr;
  if (collection == nullptr) return {};
  if (const char* name = ippGetString(ippFindAttribute(collection, "media-size-name", IPP_TAG_ZERO), 0, nullptr))
    return name;
  ipp_t* size = ippGetCollection(ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
  const int width = ippGetInteger(ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER), 0);
  const int length = ippGetInteger(ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER), 0);
  const pwg_media_t* pwg = width > 0 && length > 0 ? pwgMediaForSize(width, length) : nullptr;
  return pwg != nullptr ? pwg->pwg : "";
}

printer::Medium CupsDestination::default_medium() const {
  std::optional<printer::ListedMedium> listed_default;
  std::optional<printer::NamedMedium> named_default;
  if (const std::string name = default_media_name(); !name.empty()) {
    cups_size_t size{};
    if (cupsGetDestMediaByName(http_, dest_, info_, name.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0 &&
        name == size.media)
      listed_default = listed(size);
    named_default = named_medium(name);
  }
  return printer::default_medium(listed_default, named_default, system_paper_medium());
}

printer::Medium CupsDestination::medium(const std::string& asked_on_command_line) const {
  printer::Medium fallback = default_medium();
  cups_size_t size{};
  const std::string asked = printer::medium_asked(asked_on_command_line, option("media"), option("PageSize"));
  if (asked.empty()) return fallback;
  const pwg_media_t* pwg = known_medium(asked);
  const std::string pwg_name = pwg != nullptr ? pwg->pwg : printer::pwg_media_name(asked);
  if (cupsGetDestMediaByName(http_, dest_, info_, pwg_name.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0 &&
      pwg_name == size.media)
    return printer::medium_from(listed(size), fallback);
  const std::optional<printer::PageSize> named =
      pwg != nullptr
          ? printer::PageSize{printer::points_from_hundredths(pwg->width), printer::points_from_hundredths(pwg->length)}
          : printer::media_size(pwg_name);
  return printer::unlisted_medium(pwg_name, named, fallback);
}

std::string CupsDestination::request_id(int id) const {
  return address_ ? std::to_string(id) : std::string(dest_->name) + "-" + std::to_string(id);
}

std::optional<int> CupsDestination::most_copies() const {
  ipp_attribute_t* copies = supported("copies");
  if (copies == nullptr || ippGetValueTag(copies) != IPP_TAG_RANGE) return std::nullopt;
  int most = 0;
  ippGetRange(copies, 0, &most);
  return most;
}

bool CupsDestination::takes_several_documents() const {
  ipp_attribute_t* several = supported("multiple-document-jobs");
  return several != nullptr && ippGetBoolean(several, 0) != 0;
}

printer::JobOptions CupsDestination::saved_options() const {
  printer::JobOptions saved;
  for (int i = 0; i < dest_->num_options; ++i) saved.emplace_back(dest_->options[i].name, dest_->options[i].value);
  return saved;
}

bool CupsDestination::still_there() const {
  if (address_) return httpGetFd(http_) >= 0 && httpError(http_) == 0;
  return missing_destination_error() != protocol::kNotReady;
}

bool CupsDestination::connection_lost(ipp_status_t status) const {
  // A scheduler that no longer answers at all (libcups then says the
  // service is unavailable, or gives no answer).
  if (!address_)
    return (ipp::unanswered(status) || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) &&
           missing_destination_error() == protocol::kNotReady;
  // The connection failed, or the printer closed it; a request with no
  // answer on one that lives got an answer that could not be read (libcups
  // marks that EINVAL).
  if (connection_errno(httpError(http_))) return true;
  pollfd connection{httpGetFd(http_), POLLIN | POLLRDHUP, 0};
  return connection.fd < 0 ||
         (::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
}

void CupsDestination::refresh() {
  if (connection_gone()) (void)reach_again();
}

void CupsDestination::reconnect() {
  if (!reach_again())
    fail(protocol::kNotReady, address_ ? "the printer no longer answers at its address" : "no print service answers");
}

ipp_t* CupsDestination::ask(ipp_t* request) {
  refresh();
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri().c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());
  if (program_gone()) {
    ippDelete(response);
    end_cut_short();
  }
  if (response != nullptr && ipp::failed(cupsLastError())) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}

bool CupsDestination::connection_gone() const {
  // The system's word for a connection that failed, none at all, or one
  // that the other end closed.
  if (httpError(http_) != 0 || httpGetFd(http_) < 0) return true;
  pollfd connection{httpGetFd(http_), POLLRDHUP, 0};
  return ::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool CupsDestination::reach_again() {
  if (httpReconnect2(http_, kConnectTimeoutMs, nullptr) != 0) return false;
  keep_alive(http_, waiting_);
  return true;
}

void CupsDestination::take_credentials(http_t* http) const {
  // "SCHEME DATA", as the job's connection answered the destination.
  const char* credentials = httpGetAuthString(http_);
  if (credentials == nullptr || *credentials == '\0') return;
  const std::string_view given(credentials);
  const auto blank = given.find(' ');
  if (blank == std::string_view::npos) return;
  const std::string scheme(given.substr(0, blank));
  const std::string data(given.substr(blank + 1));
  httpSetAuthString(http, scheme.c_str(), data.c_str());
}

bool CupsDestination::cancel_job(int id) const {
  http_t* http = address_ ? cupsConnectDest(dest_, CUPS_DEST_FLAGS_DEVICE, kConnectTimeoutMs, nullptr, nullptr, 0,
                                            nullptr, nullptr)
                          : connect_to_scheduler();
  if (http == nullptr) return false;
  // The job's own credentials: a destination that wanted a password for
  // the job wants it to cancel the job, and the password is forgotten.
  take_credentials(http);
  int waited = 0;
  httpSetTimeout(http, 1.0, for_ten_seconds, &waited);
  const bool cancelled = cupsCancelDestJob(http, dest_, id) == IPP_STATUS_OK;
  httpClose(http);
  return cancelled;
}

std::string CupsDestination::last_words() const {
  const ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED && passwords_.none_given())
    return "no password was given";
  if (status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED && passwords_.refused())
    return "the destination did not take the password";
  if (ipp::error_of(status) == protocol::kNotAllowed && passwords_.wanted_too_late())
    return "the destination wanted a password for the document itself, which is not asked once it goes";
  // No answer, or no connection: libcups's words are another call's errno.
  if (ipp::unanswered(status) || (ipp::failed(status) && connection_lost(status))) return failure(status).words;
  return cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
}

ipp::Failure CupsDestination::failure(ipp_status_t status) const {
  if (connection_lost(status))
    return {protocol::kNotReady, address_ ? "the connection to the printer was lost" : "no print service answers"};
  if (ipp::unanswered(status)) return ipp::request_failure(status, {}, false);
  return {ipp::error_of(status), last_words()};
}

// A queue, a class, an instance ("NAME/INSTANCE") or the default, with the
// user's saved options (lpoptions); a printer that DNS-SD found with no
// queue yet is found too, and the print service makes its temporary queue
// when its description is asked for.
void CupsDestination::find_named_destination() {
  std::string name = name_;
  std::string instance;
  if (const auto slash = name.find('/'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name.resize(slash);
  }
  http_ = connect_to_scheduler();
  if (http_ == nullptr) fail(protocol::kNotReady, "no print service answers");
  keep_alive(http_, waiting_);
  dest_ = cupsGetNamedDest(http_, name.empty() ? nullptr : name.c_str(), instance.empty() ? nullptr : instance.c_str());
  if (dest_ != nullptr) return;
  end_if_program_gone();
  if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) fail(failure(cupsLastError()));
  fail(protocol::kNoSuchQueue, last_words());
}

// A printer by its address, reached directly, not through a queue. A
// DNS-SD service address is resolved first.
void CupsDestination::find_printer_by_address() {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, name_.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    fail(protocol::kNoSuchQueue, "not a printer's address");
  const bool service = is_service_address(name_);
  if (!service) {
    // A name that leads to no address is unknown; one that does not
    // answer is not ready.
    http_addrlist_t* addresses = httpAddrGetList(host, AF_UNSPEC, std::to_string(port).c_str());
    if (addresses == nullptr) fail(protocol::kNoSuchQueue, "no such printer address");
    httpAddrFreeList(addresses);
  }
  dest_ = cupsGetDestWithURI(nullptr, name_.c_str());
  if (dest_ == nullptr) fail(protocol::kNoSuchQueue, "not a printer's address");
  bool reached_connect = false;
  char where[1024] = "";
  http_ = cupsConnectDest(dest_, CUPS_DEST_FLAGS_DEVICE, kConnectTimeoutMs, nullptr, where, sizeof where, note_progress,
                          &reached_connect);
  if (http_ == nullptr) {
    end_if_program_gone();
    if (service && !reached_connect) fail(protocol::kNoSuchQueue, "no printer of that name on the network");
    fail(protocol::kNotReady, "nobody answers at the printer's address");
  }
  resource_ = where;
  keep_alive(http_, waiting_);
}

cups_dinfo_t* CupsDestination::ask_description() {
  // A printer by its address that stops in the middle of its description
  // (ippeveprinter was seen to, while it printed) is not waited for for
  // ever.
  waiting_ = {0, address_ ? kDescriptionPatience : 0, false};
  cups_dinfo_t* info = cupsCopyDestInfo(http_, dest_);
  waiting_.patience = 0;
  return info;
}

void CupsDestination::copy_info() {
  info_ = ask_description();
  // One that stopped is asked once more, on a connection of its own.
  if (info_ == nullptr && waiting_.ran_out && reach_again()) info_ = ask_description();
  if (info_ == nullptr) {
    const ipp_status_t status = cupsLastError();
    end_if_program_gone();
    if (!address_ && status == IPP_STATUS_ERROR_NOT_FOUND) fail(missing_destination_error(), last_words());
    fail(failure(status));
  }
  if (address_) return;
  // Where the scheduler takes the queue's requests; known once a
  // temporary queue exists.
  const char* uri = option("printer-uri-supported");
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

void CupsDestination::check_accepting() const {
  // What the print service said of a queue when it was found.
  const char* accepting = option("printer-is-accepting-jobs");
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) fail(protocol::kNotReady, "the queue rejects jobs");
}

std::string CupsDestination::printer_uri() const {
  const char* uri = option(address_ ? "device-uri" : "printer-uri-supported");
  return uri != nullptr ? uri : name_;
}
const char* CupsDestination::option(const char* name) const {
  return cupsGetOption(name, dest_->num_options, dest_->options);
}

ipp_attribute_t* CupsDestination::supported(const char* name) const {
  return cupsFindDestSupported(http_, dest_, info_, name);
}

}  // namespace queue_helper
