// SPDX-License-Identifier: MIT
#pragma once
// A print sink for tests: keeps each job's opening, every write as it came
// and the close; a write can be made to fail with a numbered error.

#include <optional>
#include <string>
#include <vector>

#include "base/print_sink.hpp"
#include "base/raise.hpp"

namespace testing_support {

class RecordingSink : public base::PrintSink {
 public:
  void open(const base::PrintJob& job) override {
    if (open_) base::raise_error(base::ErrorCode::FileAlreadyOpen);
    open_ = true;
    jobs.push_back(job);
    writes.clear();
  }
  void write(std::string_view bytes) override {
    if (!open_) base::raise_error(base::ErrorCode::BadFileNumber);
    if (failing_write_ && writes.size() + 1 == *failing_write_) {
      failing_write_.reset();
      base::raise_error(failing_code_);
    }
    writes.emplace_back(bytes);
  }
  void close() override {
    open_ = false;
    ++closes;
  }
  void close_quietly() noexcept override {
    if (open_) ++quiet_closes;
    open_ = false;
  }
  bool is_open() const override { return open_; }

  // Everything the last job was given.
  std::string bytes() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
  // The write numbered `which` (1 first) of the job fails with `code`.
  void fail_write_number(std::size_t which, base::ErrorCode code) {
    failing_write_ = which;
    failing_code_ = code;
  }

  std::vector<base::PrintJob> jobs;
  std::vector<std::string> writes;
  int closes = 0;
  int quiet_closes = 0;

 private:
  bool open_ = false;
  std::optional<std::size_t> failing_write_;
  base::ErrorCode failing_code_ = base::ErrorCode::None;
};

}  // namespace testing_support
