#include "config/json_text_writer.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "platform/utf8_text.hpp"

namespace vantrel::config {

namespace {

constexpr std::size_t kIndentStep = 2;

// What a byte tells about writing a text as it is: quotes, backslashes and control characters are
// escaped by nlohmann's dump; a byte above ASCII asks for the UTF-8 check.
enum ByteKind : unsigned char { kPlain = 0, kEscaped = 1, kBeyondAscii = 2 };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (std::size_t byte = 0; byte < kinds.size(); ++byte) {
    if (byte < 0x20 || byte == '"' || byte == '\\') kinds[byte] = kEscaped;
    if (byte >= 0x80) kinds[byte] = kBeyondAscii;
  }
  return kinds;
}();

// Whether nlohmann's dump writes the text as it is: valid UTF-8 with nothing to escape.
bool written_as_is(std::string_view text) {
  unsigned char seen = kPlain;
  for (const char c : text) seen |= kByteKinds[static_cast<unsigned char>(c)];
  if (seen & kEscaped) return false;
  return !(seen & kBeyondAscii) || platform::is_valid_utf8(text);
}

}  // namespace

void JsonTextWriter::begin_object() {
  before_value();
  out_ += '{';
  still_empty_.push_back(true);
}

void JsonTextWriter::end_object() { close('}'); }

void JsonTextWriter::begin_array() {
  before_value();
  out_ += '[';
  still_empty_.push_back(true);
}

void JsonTextWriter::end_array() { close(']'); }

void JsonTextWriter::key(std::string_view name) {
  next_line();
  quoted(name);
  out_ += ": ";
  after_key_ = true;
}

void JsonTextWriter::string(std::string_view text) {
  before_value();
  quoted(text);
}

void JsonTextWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonTextWriter::number(std::uint64_t value) {
  before_value();
  const fmt::format_int digits(value);
  out_.append(digits.data(), digits.size());
}

void JsonTextWriter::number(std::int64_t value) {
  before_value();
  const fmt::format_int digits(value);
  out_.append(digits.data(), digits.size());
}

void JsonTextWriter::null() {
  before_value();
  out_ += "null";
}

void JsonTextWriter::json(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object:
      begin_object();
      for (const auto& [name, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        key(name);
        json(member);
      }
      end_object();
      return;
    case Type::array:
      begin_array();
      for (const auto& item : value.get_ref<const nlohmann::json::array_t&>()) json(item);
      end_array();
      return;
    case Type::string:
      string(value.get_ref<const std::string&>());
      return;
    case Type::boolean:
      boolean(value.get<bool>());
      return;
    case Type::number_integer:
      number(value.get<std::int64_t>());
      return;
    case Type::number_unsigned:
      number(value.get<std::uint64_t>());
      return;
    case Type::null:
      null();
      return;
    case Type::number_float:
    case Type::binary:
    case Type::discarded:
      break;
  }
  // The library's own text for the rest (floating-point numbers above all). Its lines start at depth
  // zero; JSON text has no raw line break inside a string, so each one begins a line to be moved to the
  // current depth.
  before_value();
  const std::string text = value.dump(kIndentStep, ' ', false, nlohmann::json::error_handler_t::replace);
  std::size_t start = 0;
  for (std::size_t newline = text.find('\n'); newline != std::string::npos; newline = text.find('\n', start)) {
    out_.append(text, start, newline + 1 - start);
    indent();
    start = newline + 1;
  }
  out_.append(text, start);
}

void JsonTextWriter::before_value() {
  if (std::exchange(after_key_, false)) return;
  if (!still_empty_.empty()) next_line();
}

void JsonTextWriter::finish() {
  if (sink_ && !out_.empty()) sink_(out_);
  out_.clear();
}

void JsonTextWriter::next_line() {
  if (out_.size() >= piece_size_) {
    sink_(out_);
    out_.clear();
  }
  out_ += still_empty_.back() ? "\n" : ",\n";
  still_empty_.back() = false;
  indent();
}

void JsonTextWriter::close(char bracket) {
  const bool was_empty = still_empty_.back();
  still_empty_.pop_back();
  if (!was_empty) {
    out_ += '\n';
    indent();
  }
  out_ += bracket;
}

void JsonTextWriter::indent() { out_.append(still_empty_.size() * kIndentStep, ' '); }

void JsonTextWriter::quoted(std::string_view text) {
  if (!written_as_is(text)) {
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out_.push_back('"');
  out_.append(text);
  out_.push_back('"');
}

}  // namespace vantrel::config
