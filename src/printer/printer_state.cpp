// SPDX-License-Identifier: MIT
#include "printer/printer_state.hpp"

#include <array>
#include <string_view>

#include "base/text.hpp"

namespace printer {

namespace {

struct Reason {
  std::string_view keyword;
  std::string_view words;
};

// The reasons the standard names that stop a printer, in words.
constexpr std::array<Reason, 9> kReasons = {{
    {"media-empty", "it is out of paper"},
    {"media-needed", "it is out of paper"},
    {"media-jam", "its paper is jammed"},
    {"door-open", "a door is open"},
    {"cover-open", "a cover is open"},
    {"interlock-open", "a door is open"},
    {"toner-empty", "it is out of toner or ink"},
    {"marker-supply-empty", "it is out of toner or ink"},
    {"offline", "it is offline"},
}};

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The reason's words, "" for one that does not stop the printer.
std::string words_of(std::string_view keyword) {
  // A warning or a report stops nothing; an error is the reason itself.
  if (ends_with(keyword, "-warning") || ends_with(keyword, "-report")) return {};
  if (ends_with(keyword, "-error")) keyword.remove_suffix(6);
  // Nothing, a queue paused (told as stopped), and the print service's own
  // notes on how it reaches the printer.
  if (keyword == "none" || keyword == "paused" || keyword.rfind("cups-", 0) == 0 || keyword == "connecting-to-device")
    return {};
  for (const Reason& reason : kReasons)
    if (keyword == reason.keyword) return std::string(reason.words);
  return base::visible_text(keyword, 64);
}

}  // namespace

std::vector<std::string> state_reasons(const std::string& list) {
  std::vector<std::string> reasons;
  for (std::size_t at = 0; at <= list.size();) {
    const auto comma = std::min(list.find(',', at), list.size());
    if (comma > at) reasons.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return reasons;
}

std::string printer_state_words(const PrinterState& state, bool queue) {
  std::string clauses;
  for (const std::string& reason : state.reasons) {
    const std::string words = words_of(reason);
    if (words.empty() || clauses.find(words) != std::string::npos) continue;
    clauses += (clauses.empty() ? "" : " and ") + words;
  }
  const std::string message = base::visible_text(state.message, 128);
  std::string told;
  if (state.stopped) {
    told = std::string(queue ? "the queue" : "the printer") + " is stopped" +
           (message.empty() ? "" : " (" + message + ")");
    if (!clauses.empty()) told += std::string(queue ? ", and its printer reports " : " and reports ") + clauses;
  } else if (!clauses.empty()) {
    told = "the printer reports " + clauses;
  } else {
    return {};
  }
  return told + "; the job waits there";
}

}  // namespace printer
