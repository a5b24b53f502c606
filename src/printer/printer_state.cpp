// SPDX-License-Identifier: MIT
#include "printer/printer_state.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/text.hpp"

namespace printer {

namespace {

struct Reason {
  std::string_view keyword;
  std::string_view words;
};

// The reasons the standard names that need a person, in words.
constexpr std::array<Reason, 10> kReasons = {{
    {"media-empty", "the paper tray is empty"},
    {"media-needed", "the paper tray is empty"},
    {"media-jam", "the paper is jammed"},
    {"door-open", "a door is open"},
    {"cover-open", "a cover is open"},
    {"interlock-open", "a door is open"},
    {"toner-empty", "the toner or ink has run out"},
    {"marker-supply-empty", "the toner or ink has run out"},
    {"output-area-full", "the output tray is full"},
    {"offline", "the printer is offline"},
}};

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A reason as its keyword and what its suffix says: whether the printer
// stopped for it ("-error", or no suffix, which the standard reads as an
// error) or goes on ("-warning", "-report").
struct Keyword {
  std::string_view name;
  bool stops = true;
};

Keyword keyword_of(std::string_view reason) {
  for (const std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (ends_with(reason, suffix)) {
      reason.remove_suffix(suffix.size());
      return {reason, suffix == "-error"};
    }
  }
  return {reason, true};
}

// Nothing, a queue paused (told as stopped), and the print service's own
// notes on how it reaches the printer: none of them asks anything of a
// person.
bool says_nothing(std::string_view name) {
  return name == "none" || name == "paused" || name.rfind("cups-", 0) == 0 || name == "connecting-to-device";
}

// What a reason tells a person, "" when it tells nothing: a reason that
// needs a person in words whatever its suffix; another one as its keyword
// where it stops the printer.
std::string words_of(const Keyword& keyword) {
  if (says_nothing(keyword.name)) return {};
  for (const Reason& reason : kReasons)
    if (keyword.name == reason.keyword) return std::string(reason.words);
  if (!keyword.stops) return {};
  return "the printer reports " + base::visible_text(keyword.name, 64);
}

// The clauses of the reasons, each once, joined by " and "; `waits` is set
// when one of them stopped the printer.
std::string reason_clauses(const std::vector<std::string>& reasons, bool& waits) {
  std::string clauses;
  for (const std::string& reason : reasons) {
    const Keyword keyword = keyword_of(reason);
    const std::string words = words_of(keyword);
    if (words.empty()) continue;
    waits = waits || keyword.stops;
    if (clauses.find(words) != std::string::npos) continue;
    clauses += (clauses.empty() ? "" : " and ") + words;
  }
  return clauses;
}

std::string stopped_words(const PrinterState& state, bool queue) {
  const std::string message = base::visible_text(state.message, 128);
  return std::string(queue ? "the queue" : "the printer") + " is stopped" +
         (message.empty() ? "" : " (" + message + ")");
}

std::string sentence(const std::string& stopped, const std::string& clauses, bool waits) {
  std::string told = stopped;
  if (!clauses.empty()) told += (told.empty() ? "" : ", and ") + clauses;
  if (told.empty()) return {};
  return waits ? told + "; the job waits there" : told;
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
  bool waits = state.stopped;
  const std::string clauses = reason_clauses(state.reasons, waits);
  return sentence(state.stopped ? stopped_words(state, queue) : "", clauses, waits);
}

std::string StateTeller::news(const PrinterState& state) {
  const auto told = [this](const std::string& key) {
    if (std::find(told_.begin(), told_.end(), key) != told_.end()) return true;
    told_.push_back(key);
    return false;
  };
  std::vector<std::string> fresh;
  for (const std::string& reason : state.reasons) {
    const std::string words = words_of(keyword_of(reason));
    if (!words.empty() && !told(words)) fresh.push_back(reason);
  }
  const bool stopped_anew = state.stopped && !told("stopped:" + state.message);
  bool waits = state.stopped;
  const std::string clauses = reason_clauses(fresh, waits);
  return sentence(stopped_anew ? stopped_words(state, queue_) : "", clauses, waits);
}

}  // namespace printer
