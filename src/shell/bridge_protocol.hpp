#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::shell {

// Name of the script message handler the page posts command calls to.
inline constexpr std::string_view kBridgeHandlerName = "vantrel";
// Page function that hands an event to the page's listeners: (name, payload as JSON text).
inline constexpr std::string_view kEventDeliveryFunction = "__vantrelDeliver";

// Events the shell itself sends about the window.
inline constexpr std::string_view kCloseRequestedEvent = "vantrel://close-requested";
inline constexpr std::string_view kResizedEvent = "vantrel://resized";

// Posted by the bridge script, in place of a command, when the document has fired its load event: the
// page's own scripts have run by then. WebKitGTK reports the main resource's load as finished before
// the page's module script has even started, so that report says nothing about the page.
inline constexpr std::string_view kPageLoadedNotice = "vantrel://page-loaded";

// A page has no reason to post more than a configuration's worth of arguments (bytes of UTF-8; the
// page script counts UTF-16 units, never more).
inline constexpr std::size_t kMaxBridgeMessage = std::size_t{16} << 20;

struct BridgeRequest {
  std::string command;
  nlohmann::json args;
};

// Reads one command call posted by the page (at most 16 MiB and 128 levels of nesting). Only the bridge script of this run knows the key, so a
// message without it did not come from the interface's own page.
std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view text,
                                                               std::string_view run_key);

// The text the page's promise receives: {"ok":true,"value":...} or {"ok":false,"value":error}.
std::string bridge_reply(bool ok, const nlohmann::ordered_json& value);

// The document-start script that defines window.vantrel for the top frame.
std::string bridge_script(std::string_view run_key);

// The body of the function the shell calls with (name, payload) to hand an event to the page: a call
// of the page's delivery function when the page has one.
std::string event_delivery_body();

// A fresh random key for this run's bridge.
std::string new_bridge_key();

// Shell operations are the names beginning with "plugin:"; only those on the list may be called.
bool is_shell_operation(std::string_view name);
bool shell_operation_allowed(std::span<const std::string_view> allow_list, std::string_view name);
std::string operation_refused_text(std::string_view name);

}  // namespace vantrel::shell
