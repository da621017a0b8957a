/*
 * Reads sha256sum-style checksum lists line by line and derives a checksum file's URL from an
 * archive URL. The list is decoded lossily first, then each line is split on Unicode whitespace.
 */
#include "download/checksum_list.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::download {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_sha256_hex(std::string_view word) { return word.size() == 64 && std::ranges::all_of(word, is_hex_digit); }

std::string_view listed_name(std::string_view word) {
  while (word.starts_with('*')) word.remove_prefix(1);
  while (word.starts_with("./")) word.remove_prefix(2);
  return word;
}

std::string lower_case(std::string_view hex) {
  std::string lowered(hex);
  // Only A to F need lowering, because the word was already checked to be hexadecimal.
  std::ranges::transform(lowered, lowered.begin(), [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lowered;
}

}  // namespace

std::optional<std::string> find_checksum_entry(std::string_view list, std::string_view file_name) {
  const std::string text = platform::utf8_lossy(list);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without '\n' is still read, and a trailing '\n' ends the loop without an empty
    // line.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // Lets lists with CRLF line ends match.
    if (line.ends_with('\r')) line.remove_suffix(1);

    const auto words = platform::split_unicode_whitespace(line);
    if (words.size() < 2 || !is_sha256_hex(words[0])) continue;
    // For example, 64 upper-case hex digits followed by "*./app.zip" match "app.zip" and come back
    // in lower case.
    if (listed_name(words[1]) == file_name) return lower_case(words[0]);
  }
  return std::nullopt;
}

std::optional<std::string> checksum_file_url(std::string_view archive_url, std::string_view checksum_file) {
  const auto slash = archive_url.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return fmt::format("{}/{}", archive_url.substr(0, slash), checksum_file);
}

}  // namespace vantrel::download
