// SPDX-License-Identifier: MIT
#pragma once
// A host of the tests' own, with a network of its own on which DNS-SD
// works: a network, mount and host-name namespace (root only) with a veth
// pair, a D-Bus system bus and avahi-daemon. Printers announced there are
// found by name, as on a desktop's local network, and nothing of it
// reaches the machine's own network or services.
//
// Inside, /run is a fresh tmpfs (the bus and avahi's socket, which
// nss-mdns finds, live there), /etc/pam.d holds only the services the tests
// add, /etc/cups/ssl is a tmpfs (no TLS key is left behind), and
// /etc/nsswitch.conf resolves ".local" names through mDNS.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace e2e {

// Starts a program (argv[0] its path) with nothing on its standard input,
// gone with the tests however they end; NAME=value settings are added to
// its environment, and `before_exec` runs in it first (entering a
// namespace). What it writes goes to the file `log`, or nowhere.
pid_t start_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                    const std::function<void()>& before_exec = {}, const std::string& log = "");

// Waits until `destination` answers a ping on the D-Bus bus at `address`
// ("unix:path=..."), asked after `before_exec` (entering a namespace): a
// bus's socket is there a moment before it listens, and a daemon takes its
// name on the bus a moment after it starts, and a client that comes first
// finds nobody (ippeveprinter then ends). Throws after 10 s, or as soon as
// the process `daemon`, which is to answer, has ended (its pid is then -1).
void wait_until_on_bus(const std::string& address, const std::string& destination, pid_t& daemon,
                       const std::function<void()>& before_exec = {});

class LocalNetwork {
 public:
  // Why the tests cannot make one here, "" when they can.
  static std::string unavailable_reason();

  LocalNetwork();
  ~LocalNetwork();
  LocalNetwork(const LocalNetwork&) = delete;
  LocalNetwork& operator=(const LocalNetwork&) = delete;

  // Enters the network, its mounts and its host name; for a child process
  // between fork and exec.
  void enter() const;
  std::function<void()> entry() const {
    return [this] { enter(); };
  }
  // Starts a program inside as start_quietly does, gone with the tests
  // however they end; NAME=value settings are added to its environment.
  pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              const std::string& log = "") const;
  // What runs the shell command that follows it inside: "nsenter ... -- ".
  std::string command_prefix() const;
  // Runs `work` in a child process inside and returns what it wrote to the
  // descriptor it is given.
  std::string run_inside(const std::function<void(int out)>& work) const;

  // A TCP socket listening on the network's 127.0.0.1, on a free port: for
  // a server of the tests' own, which serves it from any thread.
  int listen_inside() const;
  // A TCP socket bound to a free port of the network's 127.0.0.1 and not
  // listening: it keeps the port for a server the test starts there.
  int bind_inside() const;

  // Adds a PAM service inside that takes any user with `password` only.
  void add_password_service(const std::string& name, const std::string& password);

  static constexpr const char* kHostName = "vellotest";

 private:
  std::string path_inside(const std::string& path) const;
  void wait_for_inside(const std::string& path) const;

  testing_support::TempDir dir_;
  pid_t holder_ = -1;
  pid_t bus_ = -1;
  pid_t avahi_ = -1;
};

}  // namespace e2e
