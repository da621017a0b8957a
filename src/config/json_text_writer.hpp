#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::config {

// Writes JSON text value by value, byte for byte as nlohmann's dump with two-space indentation, no
// ASCII escaping and U+FFFD for invalid UTF-8 would lay out the same value, so that a large record need
// not be built as a JSON value before it is written. Calls must form one well-nested value: in an
// object each value follows its key().
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out) : out_(out) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void number(std::uint64_t value);
  void number(std::int64_t value);
  void null();
  // A value already held as JSON, laid out at the current depth.
  void json(const nlohmann::json& value);

 private:
  void before_value();
  void next_line();
  void close(char bracket);
  void indent();
  void quoted(std::string_view text);

  std::string& out_;
  // One entry per open object or array: whether nothing has been written into it yet.
  std::vector<bool> still_empty_;
  bool after_key_ = false;
};

}  // namespace vantrel::config
