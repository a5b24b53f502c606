// SPDX-License-Identifier: MIT
// The table of error numbers, and the documents that must agree with it.

#include "base/error_codes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/version.hpp"

namespace base {
namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(VELLOMAR_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ErrorCodes, EachNumberHasOneEntry) {
  std::set<int> numbers;
  for (const ErrorInfo& info : kErrors) {
    EXPECT_TRUE(numbers.insert(number(info.code)).second) << number(info.code);
    EXPECT_FALSE(info.name.empty());
    EXPECT_FALSE(info.meaning.empty());
    EXPECT_EQ(find_error(info.code), &info);
  }
  EXPECT_EQ(find_error(error_code(49)), nullptr);
  EXPECT_EQ(number(ErrorCode::DeviceTimeout), 24);
  EXPECT_EQ(number(ErrorCode::StopCondition), 256);
}

// The README's table of what the printer stream and the entry report: one
// row for every error a user can meet, each saying what the table says.
TEST(ErrorCodes, TheReadmeTableAgreesWithTheTable) {
  const std::string readme = source_file("README.md");
  const auto table_at = readme.find("| error | meaning |");
  ASSERT_NE(table_at, std::string::npos);
  std::map<int, std::string> rows;
  std::istringstream lines(readme.substr(table_at));
  // Rows "| 24 | printer not ready ... |"; the heading and the rule have no number.
  for (std::string line; std::getline(lines, line) && line.rfind('|', 0) == 0;) {
    const auto second_bar = line.find(" | ", 2);
    if (second_bar == std::string::npos || line.size() < second_bar + 5 || line.compare(line.size() - 2, 2, " |") != 0)
      continue;
    const std::string number_text = line.substr(2, second_bar - 2);
    if (number_text.empty() || number_text.find_first_not_of("0123456789") != std::string::npos) continue;
    rows[std::stoi(number_text)] = line.substr(second_bar + 3, line.size() - 2 - (second_bar + 3));
  }
  std::set<int> met;
  for (const ErrorInfo& info : kErrors) {
    if (!info.met_in_use) continue;
    met.insert(number(info.code));
    ASSERT_EQ(rows.count(number(info.code)), 1u) << "no README row for " << number(info.code);
    EXPECT_EQ(rows[number(info.code)].rfind(std::string(info.meaning), 0), 0u)
        << number(info.code) << ": the README says \"" << rows[number(info.code)] << "\"";
  }
  for (const auto& [n, meaning] : rows)
    EXPECT_EQ(met.count(n), 1u) << "the README lists " << n << " (" << meaning << ")";
}

TEST(Version, TheManualPageNamesTheBuildsVersion) {
  const std::string page = source_file("doc/vellomar.1");
  EXPECT_NE(page.find("\"vellomar " + std::string(kVersion) + "\""), std::string::npos) << page.substr(0, 80);
}

}  // namespace
}  // namespace base
