/*
 * Reads option values out of an options object in the loose way the configuration needs:
 * find_option locates a key inside its group, and the other helpers turn whatever JSON value is
 * there into text, a number, a switch state or a blank test. Text conversion recurses through
 * lists, so a nested list flattens into one comma-joined text, and numbers read from non-number
 * values go through that same text form.
 */
#include "options/option_values.hpp"

#include <cmath>

#include "options/option_numbers.hpp"
#include "options/option_space.hpp"

namespace vantrel::options {
namespace {

// Appends rather than returns so that list elements, nested lists included, build one text in
// place; [1,[true," a "]] gives "1,true,a".
void append_value_text(const OptionsJson& value, std::string& out) {
  switch (value.type()) {
    case OptionsJson::value_t::null:
    case OptionsJson::value_t::discarded:
      return;
    case OptionsJson::value_t::string:
      out.append(trim_option_space(value.get_ref<const std::string&>()));
      return;
    case OptionsJson::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    // Whole numbers too are written as the double they stand for: the interface reads every JSON
    // number as a double, so beyond 2^53 its digits are those of the nearest double, and the two
    // builders must give the same text.
    case OptionsJson::value_t::number_integer:
    case OptionsJson::value_t::number_unsigned:
    case OptionsJson::value_t::number_float:
      out.append(format_option_number(value.get<double>()));
      return;
    case OptionsJson::value_t::array: {
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_value_text(element, out);
      }
      return;
    }
    case OptionsJson::value_t::object:
      out.append("[object Object]");
      return;
    // Binary values add nothing, the same as null.
    case OptionsJson::value_t::binary:
      return;
  }
}

}  // namespace

const OptionsJson* find_option(const OptionsJson& options, std::string_view group, std::string_view key) {
  if (!options.is_object()) return nullptr;
  const auto group_it = options.find(group);
  if (group_it == options.end() || !group_it->is_object()) return nullptr;
  const auto key_it = group_it->find(key);
  if (key_it == group_it->end()) return nullptr;
  return &*key_it;
}

std::string option_value_text(const OptionsJson* value) {
  std::string text;
  if (value != nullptr) append_value_text(*value, text);
  return text;
}

// Absent gives 0 rather than nothing, while null goes through its empty text form to
// parse_number_text; a stored number that is infinite or NaN gives nothing.
std::optional<double> option_value_number(const OptionsJson* value) {
  if (value == nullptr) return 0.0;
  if (value->is_number()) {
    const double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
  }
  return parse_number_text(option_value_text(value));
}

double option_number(const OptionsJson* value) { return option_value_number(value).value_or(0.0); }

bool is_switch_on(const OptionsJson* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Only null and text can be blank; false, 0 and an empty list are not.
bool is_blank_value(const OptionsJson* value) {
  if (value == nullptr || value->is_null()) return true;
  return value->is_string() && trim_option_space(value->get_ref<const std::string&>()).empty();
}

}  // namespace vantrel::options
