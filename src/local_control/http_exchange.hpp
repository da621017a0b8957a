#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::local_control {

// A request as it arrived, before its body is read: the request target undecoded and every header
// line's value exactly as sent (without the blanks around it), in arrival order.
struct HttpRequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  // Content-Length above zero or any Transfer-Encoding: body bytes follow the head.
  bool has_body = false;

  // The value of the first header of that name (names compared without regard to ASCII case).
  std::optional<std::string_view> first_header(std::string_view name) const;
};

struct HttpAnswer {
  int status = 200;
  std::string content_type;  // empty: no body
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The header lines of a raw request head (request line first, each line ending in CRLF, an empty line
// last), split the way the HTTP server splits them: lines that do not end in CRLF are skipped, the name
// runs to the first ':', blanks after the ':' and at the line's end are dropped, lines with an empty
// value are skipped. Values are kept byte for byte, never percent-decoded.
std::vector<std::pair<std::string, std::string>> parse_raw_header_lines(std::string_view head);

// The length of the request head at the start of `bytes` as the HTTP server reads it: the request line
// up to its line feed, then header lines up to an empty one ("\r\n"). Nothing while it is incomplete.
std::optional<std::size_t> request_head_length(std::string_view bytes);

// The head without its Range header lines (named "Range" in any letter case, up to the ':'), which the
// server would otherwise parse and apply: this service answers every request whole.
std::string without_range_headers(std::string_view head);

// Whether the head gives its body's length in two ways that may disagree: Content-Length together with
// Transfer-Encoding, or Content-Length twice with different values. Such a request is refused.
bool has_conflicting_body_length(const HttpRequestHead& head);

}  // namespace vantrel::local_control
