#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "options/option_types.hpp"

namespace vantrel::options {

inline constexpr std::array<std::string_view, 8> kOptionGroups = {
    "source", "video", "audio", "control", "record", "window", "apps", "advanced"};

enum class OptionKind { kSwitch, kNumber, kText, kChoice, kFixedChoice, kList };

// The shape a text option must have; kNone for options without one.
enum class OptionFormat { kNone, kCrop, kNewDisplay, kSize, kColour, kPort, kNoSpace, kPairedQuotes };

struct NumberBounds {
  double lower;
  double upper;
};

struct EmptyList {};

// A built-in default as stored: a switch, a JSON integer, a text or an empty list.
using BuiltinValue = std::variant<bool, std::int64_t, std::string_view, EmptyList>;

// One option key: its kind, built-in default and the rule that marks its value invalid (number bounds,
// allowed choices or a format; at most one of them).
struct OptionDefinition {
  std::string_view group;
  std::string_view key;
  OptionKind kind;
  BuiltinValue builtin;
  std::optional<NumberBounds> bounds = std::nullopt;
  std::span<const std::string_view> choices = {};
  OptionFormat format = OptionFormat::kNone;
};

// Every known option key, grouped, in the order of the built-in defaults.
std::span<const OptionDefinition> option_definitions();

const OptionDefinition* find_option_definition(std::string_view group, std::string_view key);

// A fresh options object with the eight groups and every key at its built-in default.
OptionsJson builtin_option_defaults();

OptionsJson builtin_value_json(const BuiltinValue& value);

}  // namespace vantrel::options
