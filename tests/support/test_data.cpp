/*
 * Loads a JSON table from tests/data under the source directory, and reports a test failure when
 * the file is missing, malformed or not an object.
 */
#include "support/test_data.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::testing {

nlohmann::ordered_json read_test_data(std::string_view file_name) {
  const std::string path = std::string(VANTREL_SOURCE_DIR) + "/tests/data/" + std::string(file_name);
  std::ifstream file(path, std::ios::binary);
  // A file that won't open reads as empty text.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Exceptions are off, so bad or empty text becomes a discarded value instead of throwing.
  auto table = nlohmann::ordered_json::parse(text, nullptr, false);
  if (table.is_discarded() || !table.is_object()) {
    ADD_FAILURE() << "cannot read the test data at " << path;
    return nlohmann::ordered_json::object();
  }
  return table;
}

}  // namespace vantrel::testing
