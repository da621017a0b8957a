/*
 * Splits and checks raw HTTP request heads the way the server reads them. It finds where a head
 * ends, lists its header lines byte for byte, drops its Range lines and spots a body length given
 * two ways that may disagree. These helpers work on the head text alone and keep no state between
 * calls.
 */
#include "local_control/http_exchange.hpp"

#include "local_control/ascii_text.hpp"

namespace vantrel::local_control {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// The first match in arrival order wins, so a name sent twice yields its earlier value; the view
// points into `headers` and lives as long as this head does.
std::optional<std::string_view> HttpRequestHead::first_header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> parse_raw_header_lines(std::string_view head) {
  std::vector<std::pair<std::string, std::string>> headers;
  // The first line is the request line and is never read as a header.
  bool request_line = true;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    // Each line keeps its own '\n'. A last line without one runs to the end, so "GET /
    // HTTP/1.1\r\nHost: a\r\n\r\n" splits into three lines.
    const std::string_view line = head.substr(0, newline == std::string_view::npos ? head.size() : newline + 1);
    head.remove_prefix(line.size());
    if (request_line) {
      request_line = false;
      continue;
    }
    // A line ending in a bare '\n' is skipped and does not end the head.
    if (!line.ends_with("\r\n")) continue;
    // The lone "\r\n" ends the head; whatever follows it, such as body bytes, is never examined.
    if (line.size() == 2) break;
    std::string_view content = line.substr(0, line.size() - 2);
    while (!content.empty() && is_blank(content.back())) content.remove_suffix(1);
    // The name ends at the first colon, so "Host: a:80" gives "Host" and "a:80"; blanks before the
    // colon stay in the name.
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = content.substr(colon + 1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    // For example, "X:   \r\n" trims to an empty value and is dropped.
    if (value.empty()) continue;
    headers.emplace_back(std::string(content.substr(0, colon)), std::string(value));
  }
  return headers;
}

std::optional<std::size_t> request_head_length(std::string_view bytes) {
  const std::size_t request_line_end = bytes.find('\n');
  if (request_line_end == std::string_view::npos) return std::nullopt;
  // A line feed followed by an empty line; the request line's own line feed counts.
  const std::size_t end = bytes.find("\n\r\n", request_line_end);
  if (end == std::string_view::npos) return std::nullopt;
  // Adding 3 counts the whole "\n\r\n". For "GET / HTTP/1.1\r\n\r\n" the match is at 15, giving
  // 18, the full length.
  return end + 3;
}

std::string without_range_headers(std::string_view head) {
  std::string kept;
  kept.reserve(head.size());
  bool request_line = true;
  while (!head.empty()) {
    const std::size_t newline = head.find('\n');
    const std::string_view line = head.substr(0, newline == std::string_view::npos ? head.size() : newline + 1);
    head.remove_prefix(line.size());
    // Without a ':', the whole line including its CRLF is compared and never equals "Range", so it
    // is kept. Lines not ending in CRLF are kept as well.
    const bool range = !request_line && line.ends_with("\r\n") &&
                       equal_ignoring_ascii_case(line.substr(0, line.find(':')), "Range");
    // The request line always passes through unchanged.
    request_line = false;
    if (!range) kept.append(line);
  }
  return kept;
}

bool has_conflicting_body_length(const HttpRequestHead& head) {
  bool transfer_encoding = false;
  std::optional<std::string_view> content_length;
  for (const auto& [name, value] : head.headers) {
    if (equal_ignoring_ascii_case(name, "Transfer-Encoding")) transfer_encoding = true;
    if (!equal_ignoring_ascii_case(name, "Content-Length")) continue;
    // Values are compared as text: "5" twice passes, while "5" and "05" conflict.
    if (content_length && *content_length != value) return true;
    content_length = value;
  }
  // Transfer-Encoding alone, or one Content-Length alone, is no conflict.
  return transfer_encoding && content_length;
}

}  // namespace vantrel::local_control
