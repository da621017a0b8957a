/*
 * Decodes the Wi-Fi and connect request records from JSON arguments. Each decoder stops at the
 * first failing field, in declaration order, and returns that field's message as its error text.
 * The messages come from small helpers: record_object for a non-object, required_field for a
 * missing key, and text_field, alias_field and port_field for typed values.
 */
#include "app/commands/mirroring_args.hpp"

#include <fmt/format.h>

namespace vantrel::app::commands {
namespace {

// The record's object, or why the value is none.
std::expected<const Args*, std::string> record_object(const Args& value, std::string_view record) {
  if (!value.is_object()) return std::unexpected(invalid_type_text(value, record));
  return &value;
}

// Reports a missing key with its name in backticks.
std::expected<const Args*, std::string> required_field(const Args& object, std::string_view field) {
  const Args* found = find_argument(object, field);
  if (found == nullptr) return std::unexpected(fmt::format("missing field `{}`", field));
  return found;
}

std::expected<std::string, std::string> text_field(const Args& object, std::string_view field) {
  auto found = required_field(object, field);
  if (!found) return std::unexpected(found.error());
  return decode_text(**found);
}

// A missing alias yields an empty optional; a present alias, null included, is left to
// decode_optional_text.
std::expected<std::optional<std::string>, std::string> alias_field(const Args& object) {
  const Args* found = find_argument(object, "alias");
  if (found == nullptr) return std::optional<std::string>();
  return decode_optional_text(*found);
}

std::expected<std::uint16_t, std::string> port_field(const Args& object) {
  auto found = required_field(object, "port");
  if (!found) return std::unexpected(found.error());
  const Args& value = **found;
  // Floats, texts and other non-integers get the invalid-type message naming u16.
  if (!value.is_number_integer()) return std::unexpected(invalid_type_text(value, "u16"));
  // Signedness picks the check: an unsigned value must be at most 65535, and a signed one must lie
  // in 0..65535. Both -1 and 70000 fail here with the invalid-value message.
  const bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 65535
                                               : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 65535;
  if (!fits) return std::unexpected(fmt::format("invalid value: {}, expected u16", describe_json_value(value)));
  // The range check guarantees a non-negative value, so reading it as uint64 is exact before
  // narrowing.
  return static_cast<std::uint16_t>(value.get<std::uint64_t>());
}

}  // namespace

// Fields are read in the order address, code, alias, and the first failure is the one reported.
std::expected<device::PairRequest, std::string> decode_pair_request(const Args& value) {
  auto object = record_object(value, "struct PairRequest");
  if (!object) return std::unexpected(object.error());
  auto address = text_field(**object, "address");
  if (!address) return std::unexpected(address.error());
  auto code = text_field(**object, "code");
  if (!code) return std::unexpected(code.error());
  auto alias = alias_field(**object);
  if (!alias) return std::unexpected(alias.error());
  return device::PairRequest{std::move(*address), std::move(*code), std::move(*alias)};
}

std::expected<device::JoinRequest, std::string> decode_join_request(const Args& value) {
  auto object = record_object(value, "struct JoinRequest");
  if (!object) return std::unexpected(object.error());
  auto ip = text_field(**object, "ip");
  if (!ip) return std::unexpected(ip.error());
  auto port = port_field(**object);
  if (!port) return std::unexpected(port.error());
  auto alias = alias_field(**object);
  if (!alias) return std::unexpected(alias.error());
  return device::JoinRequest{std::move(*ip), *port, std::move(*alias)};
}

std::expected<session::ConnectRequest, std::string> decode_connect_request(const Args& value) {
  auto object = record_object(value, "struct ConnectRequest");
  if (!object) return std::unexpected(object.error());
  auto device_id = text_field(**object, "deviceId");
  if (!device_id) return std::unexpected(device_id.error());
  // Unlike alias, args is required; each element must be a text.
  auto args = required_field(**object, "args");
  if (!args) return std::unexpected(args.error());
  auto list = decode_text_list(**args);
  if (!list) return std::unexpected(list.error());
  return session::ConnectRequest{std::move(*device_id), std::move(*list)};
}

std::expected<std::vector<session::ConnectRequest>, std::string> decode_connect_requests(const Args& value) {
  // A non-array is refused whole; an empty array yields an empty list.
  if (!value.is_array()) return std::unexpected(invalid_type_text(value, "a sequence"));
  std::vector<session::ConnectRequest> requests;
  requests.reserve(value.size());
  // Stops at the first bad element and returns its message; earlier decoded requests are
  // discarded.
  for (const auto& element : value) {
    auto request = decode_connect_request(element);
    if (!request) return std::unexpected(request.error());
    requests.push_back(std::move(*request));
  }
  return requests;
}

}  // namespace vantrel::app::commands
