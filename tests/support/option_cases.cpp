#include "support/option_cases.hpp"

#include <gtest/gtest.h>

#include "support/test_data.hpp"

namespace vantrel::testing {

const nlohmann::ordered_json& option_cases(std::string_view section) {
  static const nlohmann::ordered_json cases = read_test_data("option_cases.json");
  static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
  const auto it = cases.find(section);
  if (it == cases.end() || it->empty()) {
    ADD_FAILURE() << "no option cases in section " << section;
    return empty;
  }
  return *it;
}

std::string option_cases_record_path() {
  const auto& path = option_cases("builtinRecordPath");
  return path.is_string() ? path.get<std::string>() : std::string();
}

std::vector<std::string> json_strings(const nlohmann::ordered_json& list) {
  std::vector<std::string> strings;
  for (const auto& element : list) strings.push_back(element.get<std::string>());
  return strings;
}

std::set<std::string, std::less<>> json_string_set(const nlohmann::ordered_json& list) {
  std::set<std::string, std::less<>> strings;
  for (const auto& element : list) strings.insert(element.get<std::string>());
  return strings;
}

std::string case_label(const nlohmann::ordered_json& test_case) {
  if (test_case.contains("name")) return test_case["name"].get<std::string>();
  return test_case.dump();
}

}  // namespace vantrel::testing
