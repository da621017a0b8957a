/*
 * Encodes and decodes the pieces of the adb host protocol, where each frame is four hex digits
 * giving the payload length followed by the payload. parse_frame_length takes one complete frame
 * off the front of a caller-owned buffer. It leaves partial data in place and clears everything on
 * a bad length. The rest classifies socket errors, sorts device lists into online and not-ready
 * serials, and checks the server's version.
 */
#include "device/adb_protocol.hpp"

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "platform/utf8_text.hpp"
#include "platform/unicode_space.hpp"

namespace vantrel::device {
namespace {

constexpr std::size_t kLengthDigits = 4;

std::optional<std::uint32_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

// Hex digits only, no sign or prefix; nullopt when empty or beyond 32 bits.
std::optional<std::uint32_t> parse_hex(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = hex_value(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
    // The 64-bit accumulator is checked after each digit, so anything above eight F's (0xFFFFFFFF)
    // is rejected before it could overflow.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_not_ready_state(std::string_view state) {
  static constexpr std::array<std::string_view, 7> kNotReady = {
      "offline", "unauthorized", "recovery", "sideload", "bootloader", "rescue", "no"};
  for (const auto candidate : kNotReady) {
    if (state == candidate) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> adb_request_frame(std::string_view payload) {
  if (payload.size() > 0xFFFF) return std::nullopt;
  // Length as four lower-case hex digits, e.g. "host:version" (12 bytes) becomes
  // "000chost:version".
  return fmt::format("{:04x}{}", payload.size(), payload);
}

std::expected<std::optional<std::string>, std::string> parse_frame_length(std::string& buffer) {
  // Fewer than four bytes is no error, only no complete frame yet (an empty optional).
  if (buffer.size() < kLengthDigits) return std::optional<std::string>{};
  const auto length = parse_hex(std::string_view(buffer).substr(0, kLengthDigits));
  // A non-hex length or one above kMaxReplyLength drops the whole buffer, since no later frame
  // boundary can be found.
  if (!length || *length > kMaxReplyLength) {
    buffer.clear();
    return std::unexpected(std::string("adb 服务端返回了无法解析的帧长度"));
  }
  if (buffer.size() < kLengthDigits + *length) return std::optional<std::string>{};
  // Invalid UTF-8 in the payload is replaced rather than rejected. Only the consumed bytes are
  // erased, so a following frame stays buffered.
  std::string payload = platform::utf8_lossy(std::string_view(buffer).substr(kLengthDigits, *length));
  buffer.erase(0, kLengthDigits + *length);
  return std::optional<std::string>(std::move(payload));
}

std::optional<std::string> truncated_frame_error(std::string& buffer) {
  if (buffer.empty()) return std::nullopt;
  const std::size_t held = buffer.size();
  buffer.clear();
  return fmt::format("连接在帧中途结束（已读 {} 字节）", held);
}

bool is_timeout_error(std::error_code error) {
  // Errors from other categories never count as time-outs.
  if (error.category() != std::system_category() && error.category() != std::generic_category()) return false;
  // A receive time-out shows as EAGAIN here; ETIMEDOUT would mean the connection itself died.
  const int value = error.value();
  return value == EAGAIN || value == EWOULDBLOCK || value == EINTR;
}

std::string unrecognised_status_error(std::string_view status) {
  return fmt::format("adb 服务端返回了无法识别的应答：{}", platform::debug_quoted(status));
}

bool is_network_serial(std::string_view serial) {
  return serial.find("._adb-tls-") != std::string_view::npos || serial.ends_with("._adb._tcp") ||
         serial.find(':') != std::string_view::npos;
}

TransportLists parse_device_list(std::string_view text) {
  TransportLists lists;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    const auto fields = platform::split_unicode_whitespace(line);
    // Lines with fewer than two whitespace-separated fields are skipped.
    if (fields.size() < 2) continue;
    const std::string_view serial = fields[0];
    const std::string_view state = fields[1];
    if (state == "device") {
      lists.online.emplace(serial);
    } else if (is_not_ready_state(state) && !is_network_serial(serial)) {
      lists.notReady.emplace(serial);
    }
  }
  return lists;
}

std::expected<std::uint32_t, std::string> parse_server_version(std::string_view payload) {
  // Surrounding whitespace is trimmed first. The version is hex, so "0029" reads as 41 before the
  // kMinServerVersion check.
  const auto version = parse_hex(platform::trim_unicode_whitespace(payload));
  if (!version) {
    return std::unexpected(fmt::format("adb 服务端返回的协议版本无法解析：{}", platform::debug_quoted(payload)));
  }
  if (*version < kMinServerVersion) {
    return std::unexpected(fmt::format("adb 服务端协议版本过旧（{:04x}）", *version));
  }
  return *version;
}

}  // namespace vantrel::device
