#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::config {

// One step of a JSON document in reading order. The configuration reader walks these, so a document
// given as text and one given as an already-parsed value are read by the same code.
enum class JsonEventKind : std::uint8_t {
  Null,
  Bool,
  Signed,    // a negative integer
  Unsigned,  // a non-negative integer
  Float,     // a number with a fraction or an exponent, or an integer too large for 64 bits
  String,
  Key,
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Error,  // a syntax error; always the last event
};

struct JsonEvent {
  JsonEventKind kind = JsonEventKind::Null;
  bool boolean = false;
  union {
    std::int64_t signed_value;
    std::uint64_t unsigned_value = 0;  // also the member count of a parsed value's array or object
    double float_value;
  };
  std::string text;  // String and Key; the message of an Error
  // Byte offsets into the text: the token's first byte and just past its last. For an Error, `end` is
  // where reading stopped. Both 0 for events of a parsed value.
  std::size_t start = 0;
  std::size_t end = 0;
};

// Arrays and objects may nest this deep in a text, the outermost counting as the first level.
inline constexpr std::size_t kMaxJsonDepth = 127;

// The events of a JSON text up to its first error, which ends the list as an Error event: a syntax
// error, "recursion limit exceeded", or an end inside a value ("EOF while parsing a value", "... a list",
// "... an object", "... a string"). Content after the top-level value is not reported here.
std::vector<JsonEvent> json_text_events(std::string_view text);

// The events of a parsed value, object members in the value's own (sorted) order.
std::vector<JsonEvent> json_value_events(const nlohmann::json& value);

// Offset just past the JSON white space (blank, tab, line feed, carriage return) at `offset`.
std::size_t skip_json_whitespace(std::string_view text, std::size_t offset);

// Line (from 1) and column (bytes since the line's start) of an offset, as messages report them.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};
TextPosition text_position(std::string_view text, std::size_t offset);

}  // namespace vantrel::config
