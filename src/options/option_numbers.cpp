/*
 * Reads option numbers from text and writes them back without exponents. Reading takes hexadecimal
 * after a "0x" prefix; otherwise it checks the decimal shape by hand, leaves the conversion to
 * from_chars, and uses the power of ten of the leading digit to tell overflow from underflow.
 * Writing places the shortest scientific digits from to_chars around the decimal point.
 */
#include "options/option_numbers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "platform/ascii_text.hpp"

namespace vantrel::options {
namespace {

// Length of the ASCII digit run that starts at at; 0 when there is none.
std::size_t count_digits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && platform::is_ascii_digit(text[end])) ++end;
  return end - at;
}

std::optional<double> parse_hexadecimal(std::string_view digits) {
  // from_chars takes no sign here, so the allowed "+" is removed first; a minus sign still makes
  // it fail.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  // Values above 2^53 round to the nearest double.
  return static_cast<double>(value);
}

// The pieces of a decimal number text, once its shape is known to be right.
struct DecimalParts {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::string_view exponent;  // with its sign, without the "e"
};

// Accepts ".5" and "5." but not ".", "1e" or "inf", and rejects any text left over after the
// number.
std::optional<DecimalParts> split_decimal(std::string_view text) {
  DecimalParts parts;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    parts.negative = text[at] == '-';
    ++at;
  }
  const std::size_t integer_length = count_digits(text, at);
  parts.integer_digits = text.substr(at, integer_length);
  at += integer_length;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fraction_length = count_digits(text, at);
    parts.fraction_digits = text.substr(at, fraction_length);
    at += fraction_length;
  }
  if (parts.integer_digits.empty() && parts.fraction_digits.empty()) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    const std::size_t exponent_start = ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_digits = count_digits(text, at);
    if (exponent_digits == 0) return std::nullopt;
    at += exponent_digits;
    parts.exponent = text.substr(exponent_start, at - exponent_start);
  }
  if (at != text.size()) return std::nullopt;
  return parts;
}

// The power of ten of the first significant digit, for telling overflow from underflow. The exponent
// saturates far beyond the range of a double.
long long leading_power_of_ten(const DecimalParts& parts) {
  long long exponent = 0;
  std::string_view exponent_digits = parts.exponent;
  const bool negative_exponent = !exponent_digits.empty() && exponent_digits.front() == '-';
  if (!exponent_digits.empty() && (exponent_digits.front() == '+' || exponent_digits.front() == '-')) {
    exponent_digits.remove_prefix(1);
  }
  // Saturating at a billion keeps the sum from overflowing a long long, however long the exponent.
  for (char c : exponent_digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
  if (negative_exponent) exponent = -exponent;

  // "0012.5e3" gives 4 - 2 - 1 + 3 = 4, as 12500 is 1.25e4.
  const auto first_integer = parts.integer_digits.find_first_not_of('0');
  if (first_integer != std::string_view::npos) {
    return static_cast<long long>(parts.integer_digits.size() - first_integer) - 1 + exponent;
  }
  const auto first_fraction = parts.fraction_digits.find_first_not_of('0');
  // With no significant integer digit, the first significant fraction digit decides: "0.00012"
  // gives -3 - 1 = -4.
  return -static_cast<long long>(first_fraction) - 1 + exponent;
}

std::optional<double> parse_decimal(std::string_view text) {
  const auto parts = split_decimal(text);
  if (!parts) return std::nullopt;
  // from_chars takes no leading "+"; the shape is checked above, so what remains is its grammar.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A leading power above 0 means the value was too large, so it has no number; otherwise it was
  // too small and becomes a zero that keeps its sign.
  if (error == std::errc::result_out_of_range) {
    if (leading_power_of_ten(*parts) > 0) return std::nullopt;
    return parts->negative ? -0.0 : 0.0;
  }
  // Any other error, any unread text or a non-finite result gives no number.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) {
  if (text.empty()) return 0.0;
  // "-0x10" takes the decimal path and fails there at the x; "0x" alone has no digits and fails.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return parse_hexadecimal(text.substr(2));
  }
  return parse_decimal(text);
}

std::string format_option_number(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
  // Negative zero reads back as zero, and a minus sign before it would only confuse scrcpy.
  if (number == 0) return "0";

  // The shortest round-trip digits come from the scientific form ("-1.25e+20"); they are then placed
  // around the decimal point without an exponent.
  std::array<char, 64> buffer{};
  // The scientific form without a precision gives the shortest digits that read back to the same
  // double.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e_at = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e_at);
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e_at + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  // The exponent text holds at most a sign and three digits, so it fits an int.
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string text;
  if (mantissa.front() == '-') {
    text.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }

  // The point goes after exponent + 1 digits: 12.5 is "1.25e+01", so the digits are "125", point
  // is 2, and the result is "12.5".
  const long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  const auto digit_count = static_cast<long>(digits.size());
  // 1e21 has the digits "1" and point 22, so 21 zeros follow the 1.
  if (point >= digit_count) {
    text.append(digits).append(static_cast<std::size_t>(point - digit_count), '0');
  } else if (point <= 0) {
    text.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point)).append(".").append(digits, static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace vantrel::options
