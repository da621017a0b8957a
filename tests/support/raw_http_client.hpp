#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.hpp"

namespace vantrel::testing {

struct RawHttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// A plain TCP connection to a loopback port that sends bytes exactly as given, so tests can write
// requests no HTTP client library would (odd Host forms, two Host headers, half a request).
class RawHttpConnection {
 public:
  // 127.0.0.1 unless another loopback address is given ("::1" for the IPv6 loopback).
  static std::optional<RawHttpConnection> open(std::uint16_t port, const std::string& address = "127.0.0.1");

  bool send(std::string_view bytes);
  // One response (status line, headers, a Content-Length body); nothing on a time-out or a closed
  // connection.
  std::optional<RawHttpResponse> read_response(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True once the peer has closed the connection (after any bytes still pending), within the time-out.
  bool wait_until_closed(std::chrono::milliseconds timeout);

 private:
  enum class Received { Bytes, Closed, TimedOut };

  explicit RawHttpConnection(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  // Appends what arrives next to the pending bytes.
  Received receive(std::chrono::steady_clock::time_point deadline);

  platform::UniqueFd fd_;
  std::string pending_;
};

// Sends one request on a fresh connection and reads its response.
std::optional<RawHttpResponse> raw_http_exchange(std::uint16_t port, std::string_view request);

// "METHOD target HTTP/1.1", the header lines as given, an empty line and the body; nothing is added.
std::string http_request(std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body = {});

}  // namespace vantrel::testing
