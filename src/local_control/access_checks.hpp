#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "local_control/api_records.hpp"

namespace vantrel::local_control {

// Any "?" in the request target, a bare one included, starts a query.
bool has_query_component(std::string_view target);

// Only tab and the visible ASCII range with the space (0x20 to 0x7E).
bool is_plain_header_text(std::string_view value);

// The first Host must be exactly "127.0.0.1:<port>" or "localhost:<port>"; an Origin, when present, must
// be "http://" followed by one of those two. Byte for byte, so every other spelling of the loopback
// address that a rebinding page could make a browser send is refused. The only failure is forbidden.
std::expected<void, ApiErrorKind> check_host_origin(std::uint16_t port, std::optional<std::string_view> host,
                                                    std::optional<std::string_view> origin);

// The token of an Authorization value "Bearer <token>": the scheme in any letter case, split at the
// first blank, the token everything after it, untrimmed and not empty. Nothing otherwise.
std::optional<std::string_view> bearer_token_of(std::optional<std::string_view> authorization);

}  // namespace vantrel::local_control
