// SPDX-License-Identifier: MIT
#pragma once
// Fresh directories for tests, removed with everything in them, and reading
// what the program wrote.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {

// A fresh empty directory under the system's temp dir.
inline std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base != nullptr ? base : "/tmp") + "/vellomar-test-XXXXXX";
  if (mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return path;
}

// Removes the directory and everything in it, even what a test made
// unreadable.
inline void remove_tree(const std::string& path) {
  if (path.empty()) return;
  const std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
  [[maybe_unused]] int rc = std::system(command.c_str());
}

class TempDir {
 public:
  TempDir() : path_(make_temp_dir()) {}
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool running_as_root() { return geteuid() == 0; }

}  // namespace testing_support
