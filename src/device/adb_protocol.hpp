#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel::device {

// Longest reply payload accepted from the server; a longer announcement is refused, not read.
inline constexpr std::size_t kMaxReplyLength = 0x8000;
// Oldest adb server protocol version the client speaks with.
inline constexpr std::uint32_t kMinServerVersion = 0x1f;

inline constexpr std::string_view kHostVersion = "host:version";
inline constexpr std::string_view kHostDevices = "host:devices";
inline constexpr std::string_view kHostTrackDevices = "host:track-devices";

// Serials the server reports, by readiness.
struct TransportLists {
  std::set<std::string> online;    // state "device"
  std::set<std::string> notReady;  // attached but unusable (never a network serial)

  bool operator==(const TransportLists&) const = default;
};

// Four lowercase hex digits of length, then the payload; nullopt when the payload cannot be framed.
std::optional<std::string> adb_request_frame(std::string_view payload);

// Takes one complete reply frame from the front of buffer. A value of nullopt means more bytes are
// needed; a malformed or oversized length empties the buffer and gives the error text.
std::expected<std::optional<std::string>, std::string> parse_frame_length(std::string& buffer);

// The error for a connection that ended in the middle of a frame; empties the buffer.
std::optional<std::string> truncated_frame_error(std::string& buffer);

// Time-outs, "would block" and interrupted reads are repeated rather than failed.
bool is_timeout_error(std::error_code error);

// Error text for four status bytes that are neither "OKAY" nor "FAIL".
std::string unrecognised_status_error(std::string_view status);

// An address with port, an mDNS service instance or a TLS-connect name: a Wi-Fi device.
bool is_network_serial(std::string_view serial);

// One device per line: serial, state, ignored rest.
TransportLists parse_device_list(std::string_view text);

// The "host:version" payload as a number, refused when unreadable or older than kMinServerVersion.
std::expected<std::uint32_t, std::string> parse_server_version(std::string_view payload);

}  // namespace vantrel::device
