// SPDX-License-Identifier: MIT
#include "e2e/print_service.hpp"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "support/process.hpp"

namespace e2e {

using testing_support::end;

namespace {

// Starts real print servers on loopback ports for tests, sends them client commands, and reads
// back what they printed or know of a job. Each server follows one path: a port is reserved, files
// are written to a temporary directory, the program is started, and its port is polled until a
// connection succeeds or the program has ended. The raw socket printer instead runs as a thread in
// this process, sharing its job list under a mutex. The scheduler can be stopped and started again
// on the same port and spool. With a network given, probes and job queries run inside it and hand
// back text.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A reserved port that nobody listens on refuses the connection, so success means the server has
// reached its listen call, not merely its bind.
bool answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

// The same, on the loopback of the network, when there is one.
bool answers(int port, const LocalNetwork* network) {
  if (network == nullptr) return answers(port);
  // What the callback writes to its descriptor comes back as the string, so a failed probe, which
  // writes nothing, compares unequal to "y".
  return network->run_inside([port](int out) {
    if (answers(port)) [[maybe_unused]]
      const ssize_t n = write(out, "y", 1);
  }) == "y";
}

// Waits until the server listens on its port (the port is reserved for it:
// nothing else answers there), or throws with the words and, when it has
// ended, how.
void wait_until_it_answers(int port, const LocalNetwork* network, pid_t& server,
                           const std::function<std::string()>& why) {
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!answers(port, network)) {
    int status = 0;
    // WNOHANG makes this a glance, not a wait. Once the child is collected its number may be given
    // to another process, so the caller's pid is set to -1 and later cleanup does not signal a
    // stranger.
    if (waitpid(server, &status, WNOHANG) == server) {
      server = -1;
      // The status tells the causes apart: a scheduler that could not be executed reads "status
      // 127", one whose change of user failed reads "status 126", and a killed one gives its
      // signal.
      throw std::runtime_error(why() + " (it ended with " +
                               (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status))) +
                               ")");
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(why() + " (within 15 s)");
    std::this_thread::sleep_for(network != nullptr ? 50ms : 10ms);
  }
}

// The stream closes as the function returns, so the whole text is in the file before a caller
// starts the program that reads it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

}  // namespace

ReservedPort::ReservedPort(const LocalNetwork* network) {
  if (network != nullptr) {
    // The descriptor belongs to this object from here on; the destructor closes it just as it does
    // one made below.
    fd_ = network->bind_inside();
  } else {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Linux lets a second socket bind the same port only if both have set this option, so it is
    // needed here as well as in the server.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Port 0 asks the kernel to choose a free port.
    sockaddr_in address = loopback(0);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // A destructor does not run for an object whose constructor throws, so the socket is closed
      // by hand.
      close(fd_);
      throw std::runtime_error("no free port");
    }
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // The kernel chose the number, so it has to be asked for; it comes in network byte order.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  number_ = ntohs(address.sin_port);
}

// An owner ends its server in its destructor's body, before its members go, so the port stays
// reserved until that server has been told to end.
ReservedPort::~ReservedPort() { close(fd_); }

SocketPrinter::SocketPrinter() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = loopback(0);
  // One thread takes connections one after another; a client that comes during a job waits in the
  // backlog.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
    throw std::runtime_error("the socket printer cannot listen");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // This comes last because the thread uses the listener as soon as it starts.
  serve();
}

// The socket already listens when it arrives, so only its port is left to find out. The thread
// accepts on it from this process.
SocketPrinter::SocketPrinter(const LocalNetwork& network) : listener_(network.listen_inside()) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  serve();
}

void SocketPrinter::serve() {
  // The pipe exists to wake the thread: both polls below watch its read end and have no timeout of
  // their own.
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  thread_ = std::thread([this] {
    for (;;) {
      pollfd ready[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      // The stop end is looked at before the listener, so a stop wins over a connection that is
      // waiting.
      if (poll(ready, 2, -1) <= 0 || ready[1].revents != 0) return;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string job;
      char buffer[4096];
      for (;;) {
        // The stop end is watched here too, or a client that keeps its connection open without
        // sending would hold up the destructor's join for good.
        pollfd in[2] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // Leaving the inner loop is enough to stop: the byte in the pipe is never read, so the
        // outer poll sees it again and returns.
        if (poll(in, 2, -1) <= 0 || in[1].revents != 0) break;
        const ssize_t n = read(connection, buffer, sizeof buffer);
        // Zero is the client closing its side, which is how a job ends in this protocol; an error
        // ends it too, with the bytes that had come.
        if (n <= 0) break;
        job.append(buffer, static_cast<std::size_t>(n));
      }
      close(connection);
      const std::lock_guard<std::mutex> lock(mutex_);
      // A job is added once its connection is over, so a reader never sees one still growing. A
      // connection that sent nothing counts as an empty job.
      jobs_.push_back(job);
    }
  });
}

SocketPrinter::~SocketPrinter() {
  // The order matters: wake the thread, join it, then close. A descriptor closed earlier could be
  // reused while the thread still polls it.
  [[maybe_unused]] const ssize_t n = write(stop_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(stop_[0]);
  close(stop_[1]);
}

std::vector<std::string> SocketPrinter::jobs() {
  // The caller gets a copy made under the lock, and can go through it while the thread adds more.
  const std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

bool SocketPrinter::wait_for_jobs(std::size_t count, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The count is of all jobs since the printer was made, not since this call: to wait for a second
  // job, ask for 2. The lock is not held during the sleep.
  while (jobs().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Members are initialised in the order the class declares them, so the reservation must stay
// declared before the port that is read from it.
DriverlessPrinter::DriverlessPrinter(const DriverlessOptions& options, const std::string& attributes)
    : name_(options.name), network_(options.network), reserved_(options.network), port_(reserved_.number()) {
  const std::string root = dir_.path();
  mkdir((root + "/spool").c_str(), 0755);
  // Its print command ends at once, but waits while a test holds the lock
  // (keep_busy); what it prints goes nowhere, not among the documents.
  // Without one, ippeveprinter "prints" each job for 5 to 15 seconds, which
  // no test needs.
  write_text(root + "/print", "#!/bin/sh\nexec /usr/bin/flock " + root + "/busy /bin/true\n");
  // The script is run as a program, so it needs the execute bit. Its flock takes the same "busy"
  // file that keep_busy locks.
  chmod((root + "/print").c_str(), 0755);
  // With -k the printer keeps its job files, and -d puts them in the directory that documents()
  // reads.
  std::vector<std::string> argv = {"/usr/sbin/ippeveprinter", "-p", std::to_string(port_), "-k", "-d",
                                   root + "/spool",           "-c", root + "/print",       "-D", "file:///dev/null"};
  if (!attributes.empty()) {
    // ippeveprinter takes no -f beside an attributes file.
    const std::string formats =
        options.formats.empty() ? "" : "ATTR mimeMediaType document-format-supported " + options.formats + "\n";
    // The formats line is joined straight on, so given attributes must end with a newline.
    write_text(root + "/attributes.conf", attributes + formats);
    argv.emplace_back("-a");
    argv.push_back(root + "/attributes.conf");
  } else if (!options.formats.empty()) {
    argv.emplace_back("-f");
    argv.push_back(options.formats);
  }
  if (!options.password_service.empty()) {
    argv.emplace_back("-A");
    argv.emplace_back("--pam-service");
    argv.push_back(options.password_service);
  }
  if (network_ != nullptr) {
    // Announced by DNS-SD on the network, with TLS keys of its own.
    mkdir((root + "/keys").c_str(), 0700);
    argv.emplace_back("-K");
    argv.push_back(root + "/keys");
    // The name is an argument without an option and goes after all of them.
    argv.push_back(name_);
    printer_ = network_->start(argv, {}, root + "/log");
    wait_until_it_answers(port_, network_, printer_, [&] { return "ippeveprinter does not start" + log(); });
    // The private bus below is not started on a network; bus_ keeps its -1.
    return;
  }
  const std::string bus = root + "/bus";
  write_text(root + "/bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>system</type><listen>unix:path=" +
                 bus +
                 "</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/></policy>"
                 "</busconfig>\n");
  // With --nofork the daemon stays the very process that was started, so the pid kept here is the
  // one to end later.
  bus_ = start_quietly({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + root + "/bus.conf"});
  // The printer needs the bus as it starts, so the bus has to answer first.
  wait_until_on_bus("unix:path=" + bus, "org.freedesktop.DBus", bus_);
  // -r off: no DNS-SD registration (it aborts without a working one);
  // -n localhost: a listener for both address families.
  argv.insert(argv.begin() + 1, {"-r", "off", "-n", "localhost"});
  argv.push_back(name_);
  // This variable sends the printer to the private bus in place of the machine's system bus.
  printer_ = start_quietly(argv, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus}, {}, root + "/log");
  wait_until_it_answers(port_, nullptr, printer_, [&] { return "ippeveprinter does not start" + log(); });
}

std::string DriverlessPrinter::log() const {
  const std::string words = testing_support::read_file(dir_.path() + "/log");
  // An empty log adds nothing, so that the message does not end in a bare colon.
  return words.empty() ? "" : ": " + words;
}

std::string DriverlessPrinter::service_uri(const std::string& scheme) const {
  std::string encoded;
  for (const char c : name_) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
  return scheme + "://" + encoded + "._" + scheme + "._tcp.local/";
}

std::string DriverlessPrinter::queue_name() const {
  std::string name = name_;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

std::map<std::string, std::string> DriverlessPrinter::job_attributes(int job) const {
  // The address is the printer's, not a job's, so the job is named in the request by its number.
  return job_attributes_at(uri(), job, network_);
}

DriverlessPrinter::~DriverlessPrinter() {
  // The printer is a client of the bus, so it goes first. The directory both use is a member and
  // is removed after this body.
  end(printer_);
  end(bus_);
}

std::vector<std::pair<std::string, std::string>> DriverlessPrinter::documents() const {
  std::vector<std::pair<int, std::string>> names;
  const std::string spool = dir_.path() + "/spool";
  if (DIR* d = opendir(spool.c_str())) {
    while (const dirent* entry = readdir(d)) {
      if (entry->d_name[0] == '.') continue;
      // Sorting goes by the leading number, then by name: files that begin "2-" and "10-" give 2
      // and 10 and stay in that order, where plain text would put "10-" first.
      names.emplace_back(std::atoi(entry->d_name), entry->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, std::string>> documents;
  for (const auto& [job, name] : names) documents.emplace_back(name, testing_support::read_file(spool + "/" + name));
  return documents;
}

bool DriverlessPrinter::wait_for_documents(std::size_t count, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Each round reads the spool anew, and files already there count towards the number.
  while (documents().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  // A document is kept once it is whole; give its writer a moment more.
  std::this_thread::sleep_for(50ms);
  return true;
}

// The file is made if the print command has not made it yet. O_CLOEXEC keeps programs started
// meanwhile from inheriting the descriptor, and with it the lock.
DriverlessPrinter::Busy::Busy(const std::string& lock) : fd_(open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  // The lock call blocks: if a print command holds the file at this moment, this waits until it is
  // done.
  if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot hold " + lock);
}

// Closing the descriptor drops the lock, and a print command waiting for it goes on.
DriverlessPrinter::Busy::~Busy() { close(fd_); }

void DriverlessPrinter::load_paper(int sheets) const {
  // The connection is made from this process and not through network_, so it is for a printer on
  // the machine's own loopback. Connecting may take up to 5000 ms.
  http_t* http = httpConnect2("localhost", port_, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) throw std::runtime_error("the printer's web form does not answer");
  // Every field of the form, as its page sends them.
  const std::string form = "/media?size1=na_letter_8.5x11in&type1=stationery&level1=" + std::to_string(sheets) +
                           "&size3=na_number-10_4.125x9.5in&type3=envelope&level3=25";
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_HOST, ("localhost:" + std::to_string(port_)).c_str());
  // It starts as an error so that a request that could not even be sent ends in the exception
  // below.
  http_status_t status = HTTP_STATUS_ERROR;
  if (httpGet(http, form.c_str()) == 0) {
    // The call gives "continue" until the answer's header is complete; the status that ends the
    // loop is the final one.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    httpFlush(http);
  }
  // The connection is closed before the status is judged, so a refusal does not leave it open.
  httpClose(http);
  if (status != HTTP_STATUS_OK) throw std::runtime_error("the printer's web form refused the paper");
}

std::unique_ptr<DriverlessPrinter::Busy> DriverlessPrinter::keep_busy() const {
  // The name must match the one in the print script. A second lock asked for while the first lives
  // would wait for it, even in the same process.
  return std::make_unique<Busy>(dir_.path() + "/busy");
}

PrintService::PrintService(PrintServiceOptions options)
    : options_(options), reserved_(options.network), port_(reserved_.number()) {
  // Processes the scheduler leaves behind come to this process, not to
  // init, so that nothing of a test outlives it.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // The configuration is written once, before the first start: it also finds the user and group
  // ids that start() switches to.
  write_configuration();
  start();
}

// A test may have shut it down already; then just the search for leftover processes is repeated.
PrintService::~PrintService() { shut_down(); }

namespace {

// Whether the process's environment names the directory: the scheduler's
// filters and backends carry its configuration's paths in theirs.
bool process_of(pid_t pid, const std::string& dir) {
  const std::string environment = testing_support::read_file("/proc/" + std::to_string(pid) + "/environ");
  return environment.find(dir) != std::string::npos;
}

// Ends every process that belongs to the scheduler in `dir`: the job's
// filters and backends, which outlive a scheduler that is killed (they
// re-parent to this process, its subreaper, which collects them).
void end_processes_of(const std::string& dir) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return;
  std::vector<pid_t> found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    // Names in /proc that are not numbers, such as "self", give 0 and drop out. This process is
    // left out so that it cannot kill itself.
    if (pid > 0 && pid != getpid() && process_of(pid, dir)) found.push_back(pid);
  }
  closedir(proc);
  // All are killed before any is waited for, so none runs on meanwhile. Waiting for one that is
  // not this process's child fails at once, which does no harm.
  for (const pid_t pid : found) kill(pid, SIGKILL);
  for (const pid_t pid : found) waitpid(pid, nullptr, 0);
}

}  // namespace

void PrintService::shut_down() {
  if (pid_ > 0) {
    // As a system stops it: the scheduler stops its jobs, their filters
    // and backends, and ends; one that does not in time is killed.
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int status = 0;
    // Zero means it is still running; its pid means it has ended and been collected, which leaves
    // the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
  }
  // This runs even without a live scheduler, since after stop() its filters and backends may still
  // be going.
  end_processes_of(dir_.path());
}

void PrintService::write_configuration() {
  const std::string root = dir_.path();
  // Each call makes one level, so "/spool" has to come before "/spool/tmp".
  for (const char* sub : {"/etc", "/spool", "/spool/tmp", "/cache", "/log", "/run"}) mkdir((root + sub).c_str(), 0755);
  // The directory itself is not handed to the scheduler's user below, so others must be able to
  // pass through it.
  chmod(root.c_str(), 0755);
  // A password for every job, where asked: the operations that make one.
  const std::string jobs_need_password =
      options_.passwords ? "  <Limit Create-Job Print-Job Print-URI Validate-Job>\n    AuthType Basic\n"
                           "    Require valid-user\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                         : "";
  // The operations named in the first limit follow that one; all others fall to "Limit All", which
  // asks for no password.
  write_text(root + "/etc/cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port_) + "\nLogLevel info\n" +
                 (options_.browsing ? "Browsing On\nBrowseLocalProtocols dnssd\n" : "Browsing No\n") +
                 "WebInterface No\nDefaultAuthType " + (options_.passwords ? "Basic" : "None") +
                 "\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n" +
                 jobs_need_password + "  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
  // The scheduler runs as an unprivileged user: lp when the tests run as
  // root (cupsd refuses to run its filters and backends as root), else the
  // user running them. It owns everything it writes.
  const bool root_user = geteuid() == 0;
  // getpwnam and getgrnam answer in static storage: each answer is copied
  // before the next question.
  const passwd* user = root_user ? getpwnam("lp") : getpwuid(geteuid());
  if (user == nullptr) throw std::runtime_error("no user for cupsd");
  const std::string user_name = user->pw_name;
  uid_ = user->pw_uid;
  const group* grp = root_user ? getgrnam("lp") : getgrgid(getegid());
  if (grp == nullptr) throw std::runtime_error("no group for cupsd");
  const std::string group_name = grp->gr_name;
  gid_ = grp->gr_gid;
  // Everything the scheduler writes is under the temporary directory; its programs and data are
  // the system's installed ones.
  write_text(root + "/etc/cups-files.conf",
             "User " + user_name + "\nGroup " + group_name + "\nSystemGroup " + group_name + "\nServerRoot " + root +
                 "/etc\nRequestRoot " + root + "/spool\nTempDir " + root + "/spool/tmp\nCacheDir " + root +
                 "/cache\nStateDir " + root + "/run\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                 "/log/access_log\nPageLog " + root +
                 "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
  // This comes after both files are written, as they change owner too. Without root they already
  // belong to the user the scheduler runs as.
  if (root_user) {
    for (const char* sub :
         {"/etc", "/etc/cupsd.conf", "/etc/cups-files.conf", "/spool", "/spool/tmp", "/cache", "/log", "/run"}) {
      [[maybe_unused]] const int rc = chown((root + sub).c_str(), uid_, gid_);
    }
  }
}

void PrintService::start() {
  const std::string root = dir_.path();
  pid_ = fork();
  if (pid_ == 0) {
    // The scheduler goes with the tests, however they end.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The network is entered before the user changes, while the process still has the rights of
    // the tests.
    if (options_.network != nullptr) options_.network->enter();
    // The order is fixed: once the user id is given up, the process may no longer change its
    // groups. Without root the whole step is skipped.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // With -f the scheduler stays in the foreground, so the pid from fork is its own and can be
    // signalled and waited for.
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (root + "/etc/cupsd.conf").c_str(), "-s",
          (root + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
    // This is reached only when the program could not be executed. _exit skips the exit handlers
    // and buffered output copied from the parent.
    _exit(127);
  }
  // The pid goes in by reference and becomes -1 if the scheduler ends early. The log is read only
  // when a message is needed.
  wait_until_it_answers(port_, options_.network, pid_,
                        [&] { return "cupsd does not start: " + testing_support::read_file(root + "/log/error_log"); });
}

// The spool and configuration stay, so start() can bring the same scheduler back with the jobs it
// had stored. Waiting for its end means its listening socket is gone by then.
void PrintService::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<std::string> PrintService::client_env() const {
  // The test's own scheduler, and no user settings that name another.
  // (A setting without "=" is taken out of the environment.)
  return {"CUPS_SERVER=" + server(), "HOME=" + dir_.path(), "PRINTER", "LPDEST"};
}

std::string PrintService::error_log() const { return testing_support::read_file(dir_.path() + "/log/error_log"); }

std::string PrintService::run_client(const std::string& command) {
  // The settings are shell syntax only at the start of a command; behind a prefix they need "env"
  // to be understood.
  const std::string inside = options_.network != nullptr ? options_.network->command_prefix() + "env " : "";
  // A shell reads the line, so a command with spaces or special characters in its arguments must
  // come already quoted. Errors are mixed into the returned text.
  const std::string line = inside + "CUPS_SERVER=" + server() + " HOME=" + dir_.path() + " " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // The exit status is not passed on: a caller learns of a failure from the text alone, and gets
  // an empty string when the shell could not be started.
  pclose(pipe);
  return out;
}

void PrintService::add_raw_queue(const std::string& name, const std::string& device_uri) {
  // After -p, -E enables the queue and lets it accept jobs; before it, the same letter would ask
  // for encryption.
  run_client("/usr/sbin/lpadmin -p " + name + " -E -v " + device_uri);
}

void PrintService::add_driverless_queue(const std::string& name, const std::string& printer_uri) {
  run_client("/usr/sbin/lpadmin -p " + name + " -E -v " + printer_uri + " -m everywhere");
  // The scheduler makes the queue's driver after lpadmin returns; until
  // then the queue is a raw one.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The option list names PageSize once the queue has a driver, so its absence means that the
  // driver is still being made.
  while (run_client("/usr/bin/lpoptions -p " + name + " -l").find("PageSize") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no driver for " + name);
    std::this_thread::sleep_for(20ms);
  }
}

void PrintService::add_queue_with_ppd(const std::string& name, const std::string& device_uri, const std::string& ppd) {
  run_client("/usr/sbin/lpadmin -p " + name + " -E -v " + device_uri + " -P " + ppd);
}

void PrintService::add_text_only_queue(const std::string& name, const std::string& device_uri) {
  run_client("/usr/sbin/lpadmin -p " + name + " -E -v " + device_uri + " -m drv:///cupsfilters.drv/textonly.ppd");
}

void PrintService::set_default(const std::string& name) { run_client("/usr/sbin/lpadmin -d " + name); }

void PrintService::reject_jobs(const std::string& name) { run_client("/usr/sbin/cupsreject " + name); }

std::string PrintService::completed_jobs() { return run_client("/usr/bin/lpstat -W completed -o"); }

std::map<std::string, std::string> PrintService::job_attributes(int job) {
  // The path makes the request name the job by its own address: job 7 is asked for at "/jobs/7".
  return job_attributes_at("ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(job), job,
                           options_.network);
}

namespace {

// Get-Job-Attributes on the service at the address, as lines of
// "name<TAB>value".
std::string job_attribute_lines(const std::string& printer_uri, int job) {
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  httpSeparateURI(HTTP_URI_CODING_ALL, printer_uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                  &port, resource, sizeof resource);
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  // A scheduler names its jobs by their own address; a printer by its own
  // and the job's number.
  if (std::string(resource).rfind("/jobs/", 0) == 0) {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, printer_uri.c_str());
  } else {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  }
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
  // This call frees the request, so only the response is deleted later. Without a response the
  // loop finds no attribute and the result is empty.
  ipp_t* response = cupsDoRequest(http, request, resource);
  std::string lines;
  for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr; a = ippNextAttribute(response)) {
    // Attributes without a name are the separators between groups.
    if (ippGetName(a) == nullptr) continue;
    char text[1024];
    // Several values come joined by commas, and text that does not fit the buffer is cut.
    ippAttributeString(a, text, sizeof text);
    lines += std::string(ippGetName(a)) + "\t" + text + "\n";
  }
  ippDelete(response);
  httpClose(http);
  return lines;
}

}  // namespace

std::map<std::string, std::string> job_attributes_at(const std::string& printer_uri, int job,
                                                     const LocalNetwork* network) {
  // Inside a network the answer comes back as written bytes, which is why attributes travel as
  // lines and become a map only here.
  const std::string lines =
      network == nullptr ? job_attribute_lines(printer_uri, job) : network->run_inside([&](int out) {
        const std::string text = job_attribute_lines(printer_uri, job);
        [[maybe_unused]] const ssize_t n = write(out, text.data(), text.size());
      });
  std::map<std::string, std::string> values;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    // The first tab divides name from value, so later tabs stay in the value. A line without one
    // is skipped, and of two with the same name the last wins.
    if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

// A printer as ippeveprinter plays one from its attributes: A4 its default
// and what it has loaded, PWG raster at 300 dpi in grey, copies as given.
std::string a4_printer_attributes(const std::string& copies) {
  // Lengths are in hundredths of a millimetre: 21000 by 29700 is 210 by 297 mm, and a margin of
  // 635 is 6.35 mm, a quarter inch.
  const std::string a4_col =
      "{\n  MEMBER collection media-size {\n    MEMBER integer x-dimension 21000\n"
      "    MEMBER integer y-dimension 29700\n  }\n  MEMBER keyword media-size-name iso_a4_210x297mm\n"
      "  MEMBER integer media-bottom-margin 635\n  MEMBER integer media-left-margin 635\n"
      "  MEMBER integer media-right-margin 635\n  MEMBER integer media-top-margin 635\n}\n";
  // The same collection serves as default and as loaded paper, so the two agree. The text ends
  // with a newline, which lets the printer's constructor add its formats line.
  return "ATTR keyword media-default iso_a4_210x297mm\n"
         "ATTR keyword media-supported iso_a4_210x297mm,na_letter_8.5x11in,na_legal_8.5x14in\n"
         "ATTR keyword media-ready iso_a4_210x297mm\n"
         "ATTR collection media-col-default " +
         a4_col + "ATTR collection media-col-ready " + a4_col +
         "ATTR integer media-bottom-margin-supported 635\n"
         "ATTR integer media-left-margin-supported 635\n"
         "ATTR integer media-right-margin-supported 635\n"
         "ATTR integer media-top-margin-supported 635\n"
         "ATTR rangeOfInteger copies-supported " +
         copies +
         "\n"
         "ATTR resolution pwg-raster-document-resolution-supported 300dpi\n"
         "ATTR keyword pwg-raster-document-type-supported sgray_8\n"
         "ATTR text printer-make-and-model \"A4 Test Printer\"\n";
}

}  // namespace e2e
