#pragma once

#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace vantrel::device {

inline constexpr std::string_view kDefaultAdbServerAddress = "127.0.0.1:5037";

// Decimal digits with an optional leading "+", value 0..65535.
bool is_port_text(std::string_view text);

// The adb server's "host:port" from ADB_SERVER_SOCKET, ANDROID_ADB_SERVER_ADDRESS and
// ANDROID_ADB_SERVER_PORT; a value that is not UTF-8 counts as unset.
std::string adb_server_address_from(const platform::Environment& env);

}  // namespace vantrel::device
