#include "local_control/http_exchange.hpp"

#include "local_control/ascii_text.hpp"

namespace vantrel::local_control {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string_view> HttpRequestHead::first_header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> parse_raw_header_lines(std::string_view head) {
  std::vector<std::pair<std::string, std::string>> headers;
  bool request_line = true;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    const std::string_view line = head.substr(0, newline == std::string_view::npos ? head.size() : newline + 1);
    head.remove_prefix(line.size());
    if (request_line) {
      request_line = false;
      continue;
    }
    if (!line.ends_with("\r\n")) continue;
    if (line.size() == 2) break;
    std::string_view content = line.substr(0, line.size() - 2);
    while (!content.empty() && is_blank(content.back())) content.remove_suffix(1);
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = content.substr(colon + 1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    if (value.empty()) continue;
    headers.emplace_back(std::string(content.substr(0, colon)), std::string(value));
  }
  return headers;
}

}  // namespace vantrel::local_control
