/*
 * Checks each option that has a rule against the value found in an options object and collects the
 * references of those that break it. find_invalid_option_refs walks the definition table, skips
 * keys with no bounds, choices or format, and hands each present value to is_valid, which applies
 * exactly one rule kind by precedence: bounds first, then choices, then format.
 */
#include "options/option_validity.hpp"

#include <algorithm>
#include <string>

#include "options/option_formats.hpp"
#include "options/option_table.hpp"
#include "options/option_values.hpp"

namespace vantrel::options {
namespace {

// A blank value (null or whitespace-only text) passes; otherwise the value must give a number
// inside the inclusive range, so with bounds 0..100 the value 100 passes, 101 fails, and text that
// gives no number fails.
bool is_valid_number(const OptionsJson& value, const NumberBounds& bounds) {
  if (is_blank_value(&value)) return true;
  const auto number = option_value_number(&value);
  return number && *number >= bounds.lower && *number <= bounds.upper;
}

// An empty text form passes, so null, blank text and an empty list count as valid; a list is
// checked as its comma-joined text.
bool is_valid_format(const OptionsJson& value, OptionFormat format) {
  const std::string text = option_value_text(&value);
  return text.empty() || matches_option_format(format, text);
}

bool is_valid_choice(const OptionsJson& value, std::span<const std::string_view> choices) {
  if (is_blank_value(&value)) return true;
  const std::string text = option_value_text(&value);
  return text.empty() || std::find(choices.begin(), choices.end(), text) != choices.end();
}

bool is_valid(const OptionsJson& value, const OptionDefinition& definition) {
  if (definition.bounds) return is_valid_number(value, *definition.bounds);
  if (!definition.choices.empty()) return is_valid_choice(value, definition.choices);
  return is_valid_format(value, definition.format);
}

}  // namespace

OptionRefs find_invalid_option_refs(const OptionsJson& options) {
  OptionRefs invalid;
  for (const auto& definition : option_definitions()) {
    if (definition.format == OptionFormat::kNone && !definition.bounds && definition.choices.empty()) continue;
    const OptionsJson* value = find_option(options, definition.group, definition.key);
    if (value != nullptr && !is_valid(*value, definition)) invalid.insert(option_ref(definition.group, definition.key));
  }
  return invalid;
}

}  // namespace vantrel::options
