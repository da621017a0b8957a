#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <jsc/jsc.h>

#include "shell/bridge_protocol.hpp"

namespace vantrel::shell {

// The text a message is refused with when the view shows no page of the interface, or what was posted
// is not a string.
inline constexpr std::string_view kMessageFromOutside = "message from outside the interface";

// The command call of a script message the page posted, once it passed every check, in this order: the
// view shows the interface's own page, the message is a string within the bridge's size limit, it is a
// call that carries this run's key, and a shell operation is on the allow list. Otherwise the text the
// call is refused with.
std::expected<BridgeRequest, std::string> check_bridge_message(JSCValue* value, bool showing_app_page,
                                                               std::string_view run_key,
                                                               std::span<const std::string_view> allowed_operations);

}  // namespace vantrel::shell
