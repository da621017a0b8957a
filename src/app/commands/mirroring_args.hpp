#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/commands/command_args.hpp"
#include "device/wireless_join.hpp"
#include "device/wireless_pairing.hpp"
#include "session/session_commands.hpp"

namespace vantrel::app::commands {

// The request records of the Wi-Fi and connect commands, read as JSON objects: unknown keys ignored,
// "alias" may be absent or null, every other field required with its type.
std::expected<device::PairRequest, std::string> decode_pair_request(const Args& value);
std::expected<device::JoinRequest, std::string> decode_join_request(const Args& value);
std::expected<session::ConnectRequest, std::string> decode_connect_request(const Args& value);
std::expected<std::vector<session::ConnectRequest>, std::string> decode_connect_requests(const Args& value);

constexpr ArgReader<device::PairRequest> pair_request_arg(std::string_view key) { return {key, decode_pair_request}; }
constexpr ArgReader<device::JoinRequest> join_request_arg(std::string_view key) { return {key, decode_join_request}; }
constexpr ArgReader<session::ConnectRequest> connect_request_arg(std::string_view key) {
  return {key, decode_connect_request};
}
constexpr ArgReader<std::vector<session::ConnectRequest>> connect_requests_arg(std::string_view key) {
  return {key, decode_connect_requests};
}

}  // namespace vantrel::app::commands
