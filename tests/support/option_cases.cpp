/*
 * Reads the JSON table of option cases once, on first use, and hands tests its sections, with
 * helpers that turn JSON string lists into a vector or set and label a case. A file that cannot be
 * read or parsed, or a section that is missing or empty, records a gtest failure and yields an
 * empty value, so a loop over it runs zero times but the test still fails.
 */
#include "support/option_cases.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

nlohmann::ordered_json load_cases() {
  const std::string path = std::string(VANTREL_SOURCE_DIR) + "/tests/data/option_cases.json";
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // With exceptions off, bad JSON gives a discarded value instead of throwing.
  auto cases = nlohmann::ordered_json::parse(text, nullptr, false);
  if (cases.is_discarded() || !cases.is_object()) {
    ADD_FAILURE() << "cannot read the option cases at " << path;
    return nlohmann::ordered_json::object();
  }
  return cases;
}

}  // namespace

const nlohmann::ordered_json& option_cases(std::string_view section) {
  // Function-local statics: the file is read once per process, and the returned references stay
  // valid until exit.
  static const nlohmann::ordered_json cases = load_cases();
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
  // A non-string entry gives an empty path.
  return path.is_string() ? path.get<std::string>() : std::string();
}

std::vector<std::string> json_strings(const nlohmann::ordered_json& list) {
  std::vector<std::string> strings;
  // Any element that is not a string makes get throw.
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
