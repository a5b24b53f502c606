// SPDX-License-Identifier: MIT
// Where the terminal adapter comes from: linked into the program in the
// static build, loaded from its module in the shared build.

#include "terminal_view.hpp"

#ifndef VELLOMAR_VIEW_LINKED
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "base/posix_io.hpp"
#include "base/version.hpp"
#endif

namespace console {

namespace {

#ifndef VELLOMAR_VIEW_LINKED
constexpr const char* kModule = "vellomar-curses.so";

// The module beside the program (in the build tree), else where the
// helpers are installed; never the current directory, nor the library
// search path.
std::string module_path() { return base::installed_file(kModule, F_OK); }

using OpenView = TerminalView* (*)(const ViewServices*);
using ViewVersion = const char* (*)();

// The adapter's entry, loaded once for the life of the process; nullptr,
// with the reason, when it cannot be.
OpenView load_adapter(std::string& failure) {
  static OpenView entry = nullptr;
  if (entry != nullptr) return entry;
  const std::string path = module_path();
  if (path.empty()) {
    failure = "the program's own directory is unknown";
    return nullptr;
  }
  // Bound at once, as the program is: a symbol missing from the system's
  // ncurses fails here, not in the middle of a screen.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    failure = why != nullptr ? why : path;
    return nullptr;
  }
  const auto version = reinterpret_cast<ViewVersion>(dlsym(module, "vellomar_terminal_view_version"));
  if (version == nullptr || std::strcmp(version(), base::kVersion.data()) != 0) {
    failure = path + " is not of this version of the program";
    dlclose(module);
    return nullptr;
  }
  entry = reinterpret_cast<OpenView>(dlsym(module, "vellomar_open_terminal_view"));
  if (entry == nullptr) failure = path + " has no terminal adapter";
  return entry;
}
#endif

}  // namespace

std::unique_ptr<TerminalView> open_terminal_view(const ViewServices& services, std::string& load_failure) {
  load_failure.clear();
#ifdef VELLOMAR_VIEW_LINKED
  return std::unique_ptr<TerminalView>(vellomar_open_terminal_view(&services));
#else
  const OpenView entry = load_adapter(load_failure);
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<TerminalView>(entry(&services));
#endif
}

}  // namespace console
