#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_io.hpp"

namespace vantrel::device {

// A connected TCP socket to the adb server, closed on destruction. Reads block for at most the
// receive time-out; writes never raise SIGPIPE.
class AdbSocket {
 public:
  AdbSocket() = default;
  explicit AdbSocket(platform::UniqueFd fd) : fd_(std::move(fd)) {}

  bool is_open() const { return static_cast<bool>(fd_); }
  void close() { fd_.reset(); }

  std::expected<void, std::error_code> set_receive_timeout(std::chrono::milliseconds timeout);
  std::expected<void, std::error_code> send_all(std::string_view bytes);
  // Bytes read into the front of buffer; 0 when the peer closed the connection.
  std::expected<std::size_t, std::error_code> receive(std::span<char> buffer);

 private:
  platform::UniqueFd fd_;
};

// Connects to "host:port" (host may be a name, an IPv4 address or a bracketed IPv6 address), trying
// each resolved address in turn, each for at most connect_timeout. The error is the system's text.
std::expected<AdbSocket, std::string> connect_tcp(std::string_view address,
                                                  std::chrono::milliseconds connect_timeout);

}  // namespace vantrel::device
