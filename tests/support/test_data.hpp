#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::testing {

// A JSON table of tests/data that the core's tests and the interface's tests both read. An unreadable
// file gives an empty object and a test failure, so a test over it never passes on nothing.
nlohmann::ordered_json read_test_data(std::string_view file_name);

}  // namespace vantrel::testing
