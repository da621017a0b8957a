#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::testing {

// A section of the table of option cases that the interface's tests read too
// (tests/data/option_cases.json). The core's expectations are a case's own fields; its "interface"
// object concerns the interface alone. An unreadable file or a missing section gives an empty list
// and a test failure, so a test over the section never passes on nothing.
const nlohmann::ordered_json& option_cases(std::string_view section);

// The built-in recording file the table's cases assume (its "builtinRecordPath").
std::string option_cases_record_path();

std::vector<std::string> json_strings(const nlohmann::ordered_json& list);
std::set<std::string, std::less<>> json_string_set(const nlohmann::ordered_json& list);

// A short label for a case in failure messages: its name, else the case itself.
std::string case_label(const nlohmann::ordered_json& test_case);

}  // namespace vantrel::testing
