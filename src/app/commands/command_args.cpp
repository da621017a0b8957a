/*
 * Decodes the page's JSON arguments into typed values and words their failures in the framework's
 * text. Each decoder checks the value's type first and returns an invalid-type text that names
 * what it got through describe_json_value. ArgReader then wraps that reason with the key and the
 * command.
 */
#include "app/commands/command_args.hpp"

#include <fmt/format.h>

#include <limits>

#include "config/config_reader.hpp"
#include "shell/command_bridge.hpp"

namespace vantrel::app::commands {

std::string invalid_type_text(const Args& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}

std::string missing_argument_text(std::string_view key, std::string_view command) {
  return shell::missing_key_text(key, command);
}

std::string invalid_argument_text(std::string_view key, std::string_view command, std::string_view reason) {
  return shell::invalid_args_text(key, command, reason);
}

// Arrays and binary values both read as sequence.
std::string describe_json_value(const Args& value) {
  switch (value.type()) {
    case Args::value_t::null:
      return "null";
    case Args::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Args::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Args::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    // A float that prints with no point, exponent, nan or inf letter gets ".0" appended, so 3.0
    // reads as `3.0` rather than `3`.
    case Args::value_t::number_float: {
      std::string number = fmt::format("{}", value.get<double>());
      if (number.find_first_of(".eEna") == std::string::npos) number += ".0";
      return fmt::format("floating point `{}`", number);
    }
    case Args::value_t::string:
      // The string is dumped as JSON, quoted and escaped, with invalid UTF-8 replaced instead of
      // throwing.
      return fmt::format("string {}", Args(value).dump(-1, ' ', false, Args::error_handler_t::replace));
    case Args::value_t::array:
    case Args::value_t::binary:
      return "sequence";
    case Args::value_t::object:
      return "map";
    case Args::value_t::discarded:
      break;
  }
  return "unexpected value";
}

// Args that are not an object, such as an array or null, have no members, so every key reads as
// missing.
const Args* find_argument(const Args& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> decode_text(const Args& value) {
  if (!value.is_string()) return std::unexpected(invalid_type_text(value, "a string"));
  return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> decode_optional_text(const Args& value) {
  // Null becomes an empty optional; any other value must be a string.
  if (value.is_null()) return std::optional<std::string>();
  auto text = decode_text(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

std::expected<std::uint32_t, std::string> decode_u32(const Args& value) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (!value.is_number_integer()) return std::unexpected(invalid_type_text(value, "u32"));
  // Signed and unsigned integers are range-checked separately, so -1 and 4294967296 are value
  // errors while 4.0, being a float, is a type error.
  const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= kMax
                                               : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kMax;
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected u32", describe_json_value(value)));
  // A value that passed is non-negative, so reading it as 64-bit unsigned keeps it unchanged.
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

std::expected<bool, std::string> decode_bool(const Args& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type_text(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::vector<std::string>, std::string> decode_text_list(const Args& value) {
  if (!value.is_array()) return std::unexpected(invalid_type_text(value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& element : value) {
    auto text = decode_text(element);
    // The first element that is not a string fails the whole list with that element's type text,
    // which gives no position.
    if (!text) return std::unexpected(text.error());
    texts.push_back(std::move(*text));
  }
  return texts;
}

std::expected<config::Device, std::string> decode_device(const Args& value) {
  return config::deserialize_device(value);
}

std::expected<config::AppConfig, std::string> decode_app_config(const Args& value) {
  return config::deserialize_app_config(value);
}

}  // namespace vantrel::app::commands
