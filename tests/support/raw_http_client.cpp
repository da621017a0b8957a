/*
 * Test HTTP client over a raw socket. `open` connects a TCP socket to a numeric IPv4 or IPv6
 * address, `send` writes the bytes unchanged, and `read_response` parses one response out of
 * `pending_`, which `receive` fills under a single deadline. Bytes that arrive after one response
 * stay in `pending_`, so a later call on the same connection can read a pipelined response.
 * `raw_http_exchange` chains `open`, `send` and `read_response` for one request, while
 * `http_request` only builds request text.
 */
#include "support/raw_http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Casts to unsigned char because `tolower` is undefined for negative char values; the sizes are
// compared first, so names of different lengths never match.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> RawHttpResponse::header(std::string_view name) const {
  // Scans in received order, so among duplicate headers the earliest one wins.
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<RawHttpConnection> RawHttpConnection::open(std::uint16_t port, const std::string& address) {
  // Any colon selects IPv6, as in "::1". Host names are not resolved: `inet_pton` rejects them and
  // `open` returns nothing.
  const bool v6 = address.find(':') != std::string::npos;
  platform::UniqueFd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  int connected = -1;
  if (v6) {
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_port = htons(port);
    // Returning here closes the socket through `fd`'s destructor.
    if (::inet_pton(AF_INET6, address.c_str(), &target.sin6_addr) != 1) return std::nullopt;
    connected = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&target), sizeof(target));
  } else {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return std::nullopt;
    connected = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&target), sizeof(target));
  }
  if (connected != 0) return std::nullopt;
  return RawHttpConnection(std::move(fd));
}

bool RawHttpConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE,
    // which would end the test process.
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A zero count is also treated as failure, so the loop cannot spin without progress.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

RawHttpConnection::Received RawHttpConnection::receive(Clock::time_point deadline) {
  // The time left is rounded down to whole milliseconds, so less than 1 ms left counts as expired.
  // A poll error or an interrupted poll also reads as TimedOut.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return Received::TimedOut;
  pollfd entry{fd_.get(), POLLIN, 0};
  if (::poll(&entry, 1, static_cast<int>(left)) <= 0) return Received::TimedOut;
  char buffer[8192];
  const ssize_t received = ::recv(fd_.get(), buffer, sizeof(buffer), 0);
  // A readable socket that yields 0 bytes (orderly shutdown) or an error counts as Closed.
  if (received <= 0) return Received::Closed;
  pending_.append(buffer, static_cast<std::size_t>(received));
  return Received::Bytes;
}

std::optional<RawHttpResponse> RawHttpConnection::read_response(std::chrono::milliseconds timeout) {
  // One deadline covers the head and the body together, not each read separately.
  const auto deadline = Clock::now() + timeout;
  std::size_t head_end;
  while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (receive(deadline) != Received::Bytes) return std::nullopt;
  }
  const std::string head = pending_.substr(0, head_end);
  // Drops the head and the blank line after it; body bytes that came in the same reads stay in
  // `pending_`.
  pending_.erase(0, head_end + 4);

  RawHttpResponse response;
  std::size_t line_start = 0;
  bool status_line = true;
  // The `<=` lets the last line, which has no CRLF inside `head`, be parsed too. After that line,
  // `line_start` passes `head.size()` and the loop ends.
  while (line_start <= head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (status_line) {
      status_line = false;
      // The code starts at offset 9, after "HTTP/1.x ": "HTTP/1.1 204 No Content" gives 204, and
      // `atoi` stops at the space. A line shorter than "HTTP/1.1 204" (12 characters) cannot hold
      // all three digits.
      if (line.size() < 12 || !line.starts_with("HTTP/1.")) return std::nullopt;
      response.status = std::atoi(line.c_str() + 9);
      continue;
    }
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped rather than failing the parse.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // Only leading spaces are trimmed; trailing spaces and tabs stay. An all-space value becomes
    // empty, because `erase(0, npos)` clears it.
    value.erase(0, value.find_first_not_of(' '));
    response.headers.emplace_back(line.substr(0, colon), value);
  }
  // A missing or non-numeric Content-Length means an empty body. Chunked bodies are not decoded,
  // so their bytes stay in `pending_`.
  const std::size_t length = std::strtoull(response.header("Content-Length").value_or("0").c_str(), nullptr, 10);
  while (pending_.size() < length) {
    if (receive(deadline) != Received::Bytes) return std::nullopt;
  }
  response.body = pending_.substr(0, length);
  pending_.erase(0, length);
  return response;
}

bool RawHttpConnection::wait_until_closed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Bytes that keep arriving are only buffered, and waiting goes on until the peer closes or the
    // deadline passes.
    switch (receive(deadline)) {
      case Received::Bytes:
        continue;
      case Received::Closed:
        return true;
      case Received::TimedOut:
        return false;
    }
  }
}

std::optional<RawHttpResponse> raw_http_exchange(std::uint16_t port, std::string_view request) {
  auto connection = RawHttpConnection::open(port);
  if (!connection || !connection->send(request)) return std::nullopt;
  return connection->read_response();
}

std::string http_request(std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string text;
  text.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  for (const auto& [name, value] : headers) text.append(name).append(": ").append(value).append("\r\n");
  text.append("\r\n").append(body);
  return text;
}

}  // namespace vantrel::testing
