#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  using Sink = std::function<void(std::string_view piece)>;

  // Keeps the whole text for take().
  JsonTextWriter() = default;
  // Hands the text to `sink` in pieces of about `piece_size` bytes, the last one at finish(), so that a
  // large text need never be held whole.
  JsonTextWriter(std::size_t piece_size, Sink sink) : piece_size_(piece_size), sink_(std::move(sink)) {}

  std::string take() { return std::move(out_); }
  void finish();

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

  std::string out_;
  std::size_t piece_size_ = std::string::npos;
  Sink sink_;
  // One entry per open object or array: whether nothing has been written into it yet.
  std::vector<bool> still_empty_;
  bool after_key_ = false;
};

}  // namespace vantrel::config
