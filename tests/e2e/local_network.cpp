// SPDX-License-Identifier: MIT
#include "e2e/local_network.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/process.hpp"

namespace e2e {

using testing_support::end;

namespace {

using namespace std::chrono_literals;

// Replaces what the file held. The stream closes on return, so the text is complete before a later
// mount or program reads it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// /dev/null for standard input, and for its output unless a log is named.
void quiet_descriptors(const std::string& log = "") {
  const int null = open("/dev/null", O_RDWR);
  // Appending lets several programs name one log without overwriting each other. O_CLOEXEC drops
  // only this descriptor at exec: the copies dup2 makes on 1 and 2 stay open. A log that cannot be
  // opened falls back to /dev/null.
  const int out = log.empty() ? null : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  dup2(null, 0);
  dup2(out < 0 ? null : out, 1);
  dup2(out < 0 ? null : out, 2);
}

// The holder's part in the child: the namespaces, the mounts that make the
// host one of its own, then a shell that brings the network up and stays.
[[noreturn]] void become_holder(const std::string& dir) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  quiet_descriptors();
  // From here each failing step has its own exit status, which the constructor puts in its
  // message: 12, say, means /run could not be mounted.
  if (unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) _exit(10);
  // A new mount namespace can still share mount events with the one it was copied from. Without
  // this step the mounts below could show up on the machine itself, over its own /run and
  // /etc/pam.d.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(11);
  if (mount("tmpfs", "/run", "tmpfs", 0, "mode=755") != 0) _exit(12);
  // The fresh tmpfs hides the machine's /run, so the directories for the two daemons' sockets must
  // be made again.
  mkdir("/run/dbus", 0755);
  mkdir("/run/avahi-daemon", 0755);
  if (exists("/etc/cups/ssl") && mount("tmpfs", "/etc/cups/ssl", "tmpfs", 0, "mode=700") != 0) _exit(13);
  if (mount("tmpfs", "/etc/pam.d", "tmpfs", 0, "mode=755") != 0) _exit(14);
  if (mount((dir + "/nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0) _exit(15);
  if (sethostname(LocalNetwork::kHostName, std::strlen(LocalNetwork::kHostName)) != 0) _exit(16);
  // The steps are chained with &&, so "ready" appears only once both ends of the pair are up; a
  // failing step ends the shell instead, and the constructor sees that. The exec makes sleep take
  // over the shell's pid, so holder_ names the very process that keeps the namespaces open.
  const std::string script =
      "ip link set lo up && ip link add veth0 type veth peer name veth1 && "
      "ip addr add 10.77.0.1/24 dev veth0 && ip addr add 10.77.0.2/24 dev veth1 && "
      "ip link set veth0 multicast on up && ip link set veth1 multicast on up && "
      ": > '" +
      dir + "/ready' && exec sleep 2147483647";
  execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

// Returns the child's pid, or -1 when fork fails. A program that cannot be executed shows only
// later, as exit status 127 from waitpid.
pid_t start_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::function<void()>& before_exec, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (before_exec) before_exec();
    // Comes after before_exec, so a log path is resolved in the mount namespace just entered: one
    // under /run lands in the network's tmpfs.
    quiet_descriptors(log);
    // putenv keeps the pointer and copies nothing; the strings live in the child's copy of env,
    // which lasts until execv.
    for (const auto& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void wait_until_on_bus(const std::string& address, const std::string& destination, pid_t& daemon,
                       const std::function<void()>& before_exec) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const pid_t ping = start_quietly({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply", "--reply-timeout=5000",
                                      "--dest=" + destination, "/", "org.freedesktop.DBus.Peer.Ping"},
                                     {}, before_exec);
    int status = 0;
    // The ping is reaped here on every round. It succeeds only with exit status 0, so an error
    // reply or a bus that refuses the connection leads to another try.
    if (waitpid(ping, &status, 0) == ping && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    // This wait reaps the daemon, after which its pid may be given to another process; -1 keeps
    // the caller from signalling that one.
    if (waitpid(daemon, &status, WNOHANG) == daemon) {
      daemon = -1;
      throw std::runtime_error(destination + " ended before it answered on the bus");
    }
    // Looked at only between pings, and one ping may wait 5 s for its reply: one begun after 9 s
    // can stretch the whole wait to about 14 s.
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error(destination + " does not answer on the bus " + address);
    std::this_thread::sleep_for(10ms);
  }
}

std::string LocalNetwork::unavailable_reason() {
  if (geteuid() != 0) return "a network of the tests' own needs root";
  for (const char* program : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ippeveprinter"})
    if (!exists(program)) return std::string(program) + " is missing";
  // Loading the library asks the dynamic linker itself, so its directory need not be known here.
  if (void* mdns = dlopen("libnss_mdns4_minimal.so.2", RTLD_LAZY); mdns != nullptr) {
    dlclose(mdns);
  } else {
    return "libnss-mdns is missing";
  }
  return {};
}

LocalNetwork::LocalNetwork() {
  const std::string dir = dir_.path();
  chmod(dir.c_str(), 0755);
  // Must be written before the fork, as the holder bind-mounts it. With NOTFOUND=return, a
  // ".local" name that mDNS does not know fails there and is not passed on to DNS.
  write_text(dir + "/nsswitch.conf",
             "passwd: files\ngroup: files\nshadow: files\n"
             "hosts: files mdns4_minimal [NOTFOUND=return] dns\n");
  write_text(dir + "/bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>system</type><listen>unix:path=/run/dbus/system_bus_socket</listen>"
             "<auth>EXTERNAL</auth>"
             "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/></policy>"
             "</busconfig>\n");
  write_text(dir + "/avahi.conf",
             std::string("[server]\nhost-name=") + kHostName +
                 "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=veth0,veth1\nenable-dbus=yes\n"
                 "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
  holder_ = fork();
  if (holder_ < 0) throw std::runtime_error("fork failed");
  if (holder_ == 0) become_holder(dir);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The file is seen from outside because the holder's mounts leave this directory shared.
  // Checking the holder as well reports a failed step at once rather than after 10 s.
  while (!exists(dir + "/ready")) {
    int status = 0;
    if (waitpid(holder_, &status, WNOHANG) == holder_) {
      holder_ = -1;
      throw std::runtime_error("the network's holder ended with status " + std::to_string(WEXITSTATUS(status)));
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the network does not come up");
    std::this_thread::sleep_for(10ms);
  }
  // The bus answers before avahi-daemon starts, and avahi-daemon answers on
  // it before any DNS-SD client comes (ippeveprinter aborts on a bus
  // without it); its socket, which nss-mdns reads, is there too.
  const std::string bus = "unix:path=/run/dbus/system_bus_socket";
  bus_ = start({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + dir + "/bus.conf"});
  wait_until_on_bus(bus, "org.freedesktop.DBus", bus_, entry());
  avahi_ =
      start({"/usr/sbin/avahi-daemon", "--no-chroot", "--no-drop-root", "--no-rlimits", "-f", dir + "/avahi.conf"});
  wait_until_on_bus(bus, "org.freedesktop.Avahi", avahi_, entry());
  wait_for_inside("/run/avahi-daemon/socket");
}

LocalNetwork::~LocalNetwork() {
  // The reverse of the starting order: avahi-daemon uses the bus, and the holder goes last because
  // the others live in its namespaces.
  end(avahi_);
  end(bus_);
  end(holder_);
}

// Reaches a file through the holder's root, so the caller sees its mounts without entering them.
// The path must be absolute: with holder 4321, "/run/x" becomes "/proc/4321/root/run/x".
std::string LocalNetwork::path_inside(const std::string& path) const {
  return "/proc/" + std::to_string(holder_) + "/root" + path;
}

void LocalNetwork::wait_for_inside(const std::string& path) const {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!exists(path_inside(path))) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(path + " does not appear");
    std::this_thread::sleep_for(10ms);
  }
}

void LocalNetwork::enter() const {
  // "mnt" comes last, so the other paths are opened before the view of the files changes. Joining
  // it also moves the working directory to the root there, so later relative paths start at "/".
  for (const char* kind : {"net", "uts", "mnt"}) {
    const std::string path = "/proc/" + std::to_string(holder_) + "/ns/" + kind;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Leaves by _exit because this runs in a forked child, where an exception would unwind into a
    // copy of the test.
    if (fd < 0 || setns(fd, 0) != 0) _exit(125);
    close(fd);
  }
}

pid_t LocalNetwork::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& log) const {
  return start_quietly(argv, env, entry(), log);
}

// Names the same three namespaces as enter(); the two must agree.
std::string LocalNetwork::command_prefix() const { return "nsenter -t " + std::to_string(holder_) + " -n -m -u -- "; }

std::string LocalNetwork::run_inside(const std::function<void(int out)>& work) const {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    enter();
    work(ends[1]);
    _exit(0);
  }
  // The parent's copy of the writing end must go, or the read below would never meet the end of
  // the output.
  close(ends[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  // Waits only after reading everything: a child with more output than the pipe holds would block
  // in write, and both would wait forever. The status is dropped, so a failed enter() gives just
  // an empty string.
  waitpid(pid, nullptr, 0);
  return out;
}

namespace {

// A TCP socket on a free port of 127.0.0.1 in the network of `holder`,
// listening or only bound (and then shared with a server that binds the
// same port, as CUPS's servers do); -1 when none can be made.
int socket_inside(pid_t holder, bool listening) {
  // A thread of its own enters the network: a socket stays in the network
  // it was made in, and the test's other threads stay where they are.
  int fd = -1;
  // Joined at once, so the captured references stay valid and fd is set before it is returned.
  std::thread([&] {
    const std::string path = "/proc/" + std::to_string(holder) + "/ns/net";
    const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
    close(ns);
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Must precede bind to have effect there. Linux lets two sockets share the port when both set
    // this and neither is listening.
    if (!listening) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zeroed, so the port is 0 and the kernel picks a free one; getsockname tells which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() ends here too, since bind refuses descriptor -1.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || (listening && listen(fd, 8) != 0)) {
      close(fd);
      fd = -1;
    }
  }).join();
  return fd;
}

}  // namespace

// The caller owns the descriptor and closes it, as with bind_inside().
int LocalNetwork::listen_inside() const {
  const int listener = socket_inside(holder_, true);
  if (listener < 0) throw std::runtime_error("no listener on the network");
  return listener;
}

int LocalNetwork::bind_inside() const {
  const int bound = socket_inside(holder_, false);
  if (bound < 0) throw std::runtime_error("no free port on the network");
  return bound;
}

void LocalNetwork::add_password_service(const std::string& name, const std::string& password) {
  const std::string check = dir_ / ("check-" + name);
  // pam_exec hands the password over on standard input without a newline. read then reports
  // failure but still fills "given", and the script's status is that of the comparison after it.
  write_text(check, "#!/bin/sh\nread -r given\n[ \"$given\" = '" + password + "' ]\n");
  chmod(check.c_str(), 0755);
  // The service file goes through the holder's root because /etc/pam.d is a tmpfs only there; the
  // script stays in dir_, whose path is the same on both sides.
  write_text(path_inside("/etc/pam.d/" + name),
             "auth required pam_exec.so expose_authtok quiet " + check + "\naccount required pam_permit.so\n");
}

}  // namespace e2e
