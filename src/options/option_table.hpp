#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "options/option_types.hpp"

namespace vantrel::options {

inline constexpr std::array<std::string_view, 8> kOptionGroups = {
    "source", "video", "audio", "control", "record", "window", "apps", "advanced"};

enum class OptionKind { kSwitch, kNumber, kText, kChoice, kFixedChoice, kList };

// The shape a text option must have; kNone for options without one.
enum class OptionFormat { kNone, kCrop, kNewDisplay, kSize, kColour, kPort, kNoSpace, kPairedQuotes, kAbsolutePath };

struct NumberBounds {
  double lower;
  double upper;
};

struct EmptyList {};

// The recording file's built-in default, which depends on the user's videos folder.
struct BuiltinRecordPath {};

// A built-in default as stored: a switch, a JSON integer, a text, an empty list or the built-in
// recording file.
using BuiltinValue = std::variant<bool, std::int64_t, std::string_view, EmptyList, BuiltinRecordPath>;

// The built-in recording file: "session.mp4" in the user's videos folder, as text; empty when there is
// no videos folder or its path is not UTF-8 (the configuration could not hold it).
std::string builtin_record_path(const std::optional<std::filesystem::path>& videos_dir);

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

// A fresh options object with the eight groups and every key at its built-in default; `record_path` is
// the built-in recording file (builtin_record_path).
OptionsJson builtin_option_defaults(std::string_view record_path);

}  // namespace vantrel::options
