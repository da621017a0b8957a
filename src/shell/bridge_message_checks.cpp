/*
 * Runs every check on a message the page posted, in order: the page and type check, then
 * bridge_message_text's size check before any copy, then parse_bridge_message's key and command
 * checks, then the allow list.
 */
#include "shell/bridge_message_checks.hpp"

#include "shell/bridge_message_text.hpp"

namespace vantrel::shell {

std::expected<BridgeRequest, std::string> check_bridge_message(JSCValue* value, bool showing_app_page,
                                                               std::string_view run_key,
                                                               std::span<const std::string_view> allowed_operations) {
  if (!showing_app_page || value == nullptr || !jsc_value_is_string(value)) {
    return std::unexpected(std::string(kMessageFromOutside));
  }
  const auto text = bridge_message_text(value);
  if (!text) return std::unexpected(text.error());
  auto request = parse_bridge_message(*text, run_key);
  if (!request) return std::unexpected(std::move(request.error()));
  // Only commands starting with "plugin:" are held to the allow list; any other command passes
  // through.
  if (is_shell_operation(request->command) && !shell_operation_allowed(allowed_operations, request->command)) {
    return std::unexpected(operation_refused_text(request->command));
  }
  return request;
}

}  // namespace vantrel::shell
