#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"

namespace vantrel::app::commands {

// A command's arguments as the page sent them.
using Args = nlohmann::json;

// Reads one argument of a call by its key. A failure is the framework's own text naming the key and the
// command: "invalid args `{key}` for command `{command}`: {reason}". Keys the command does not read are
// never looked at.
template <typename T>
class ArgReader {
 public:
  using Value = T;
  // The value, or why it has the wrong shape (the reason of the framework's text).
  using Decode = std::expected<T, std::string> (*)(const Args& value);

  constexpr ArgReader(std::string_view key, Decode decode, bool missing_is_null = false)
      : key_(key), decode_(decode), missing_is_null_(missing_is_null) {}

  std::string_view key() const { return key_; }
  std::expected<T, std::string> read(const Args& args, std::string_view command) const;

 private:
  std::string_view key_;
  Decode decode_;
  bool missing_is_null_;
};

// The framework's reasons.
std::string missing_argument_text(std::string_view key, std::string_view command);
std::string invalid_argument_text(std::string_view key, std::string_view command, std::string_view reason);
// How a reason names a value: "null", "integer `5`", "string \"a\"", "sequence", "map"...
std::string describe_json_value(const Args& value);
// "invalid type: {value}, expected {expected}".
std::string invalid_type_text(const Args& value, std::string_view expected);
// The member of an object, or nullptr.
const Args* find_argument(const Args& args, std::string_view key);

std::expected<std::string, std::string> decode_text(const Args& value);
std::expected<std::optional<std::string>, std::string> decode_optional_text(const Args& value);
std::expected<std::uint32_t, std::string> decode_u32(const Args& value);
std::expected<bool, std::string> decode_bool(const Args& value);
std::expected<std::vector<std::string>, std::string> decode_text_list(const Args& value);
// The configuration file's own record readers: unknown keys ignored, nothing normalised.
std::expected<config::Device, std::string> decode_device(const Args& value);
std::expected<config::AppConfig, std::string> decode_app_config(const Args& value);

// Required text.
constexpr ArgReader<std::string> text_arg(std::string_view key) { return {key, decode_text}; }
// Text or null; a missing key reads as null.
constexpr ArgReader<std::optional<std::string>> optional_text_arg(std::string_view key) {
  return {key, decode_optional_text, true};
}
// An integer that fits 32 bits without sign.
constexpr ArgReader<std::uint32_t> u32_arg(std::string_view key) { return {key, decode_u32}; }
constexpr ArgReader<bool> bool_arg(std::string_view key) { return {key, decode_bool}; }
constexpr ArgReader<std::vector<std::string>> text_list_arg(std::string_view key) { return {key, decode_text_list}; }
constexpr ArgReader<config::Device> device_arg(std::string_view key) { return {key, decode_device}; }
constexpr ArgReader<config::AppConfig> app_config_arg(std::string_view key) { return {key, decode_app_config}; }

template <typename T>
std::expected<T, std::string> ArgReader<T>::read(const Args& args, std::string_view command) const {
  const Args* value = find_argument(args, key_);
  if (value == nullptr) {
    if (!missing_is_null_) return std::unexpected(missing_argument_text(key_, command));
    static const Args null_value;
    value = &null_value;
  }
  auto decoded = decode_(*value);
  if (!decoded) return std::unexpected(invalid_argument_text(key_, command, decoded.error()));
  return decoded;
}

}  // namespace vantrel::app::commands
