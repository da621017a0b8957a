#include "device/adb_endpoint.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "platform/utf8_text.hpp"

namespace vantrel::device {
namespace {

std::optional<std::string> text_var(const platform::Environment& env, std::string_view name) {
  std::optional<std::string> value = env.get(name);
  // A value that is not valid UTF-8 is treated like a missing one.
  if (value && !platform::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> non_empty_var(const platform::Environment& env, std::string_view name) {
  std::optional<std::string> value = text_var(env, name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// "tcp:HOST:PORT" gives "HOST:PORT" when both parts are usable.
std::optional<std::string> address_from_server_socket(std::string_view value) {
  constexpr std::string_view kTcp = "tcp:";
  if (!value.starts_with(kTcp)) return std::nullopt;
  const std::string_view rest = value.substr(kTcp.size());
  // Splits at the last colon so an IPv6 host keeps its own colons: "tcp:::1:5037" gives port 5037
  // and returns "::1:5037" unchanged. "tcp::5037" has its colon at 0, an empty host, and is
  // rejected.
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (!is_port_text(rest.substr(colon + 1))) return std::nullopt;
  return std::string(rest);
}

}  // namespace

bool is_port_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so long input stops before the 32-bit value could overflow;
    // leading zeros pass, e.g. "005037".
    if (value > 65535) return false;
  }
  return true;
}

std::string adb_server_address_from(const platform::Environment& env) {
  if (const auto socket = text_var(env, "ADB_SERVER_SOCKET")) {
    if (auto address = address_from_server_socket(*socket)) return *address;
  }
  const std::string host = non_empty_var(env, "ANDROID_ADB_SERVER_ADDRESS").value_or("127.0.0.1");
  const std::string port = non_empty_var(env, "ANDROID_ADB_SERVER_PORT").value_or("5037");
  // A bad port discards the host too and falls back to the whole default address.
  if (!is_port_text(port)) return std::string(kDefaultAdbServerAddress);
  // A bare IPv6 host such as ::1 is bracketed, giving [::1]:5037; an already bracketed host is
  // left as is.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

}  // namespace vantrel::device
