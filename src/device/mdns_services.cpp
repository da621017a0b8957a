/*
 * Turns the adb server's textual mDNS service list into typed records. A three-entry table maps
 * the known service type strings to kinds in both directions. Each reply line is trimmed and split
 * into three fields. Its type is stripped of trailing dots and looked up, and its last field is
 * split at the final colon into a dotted IPv4 address and a port. query_mdns_services wraps that
 * parser around one request on a fresh server connection.
 */
#include "device/mdns_services.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/unicode_space.hpp"

namespace vantrel::device {
namespace {

struct KnownType {
  MdnsServiceKind kind;
  std::string_view text;
};

constexpr std::array<KnownType, 3> kKnownTypes = {{
    {MdnsServiceKind::Pairing, "_adb-tls-pairing._tcp"},
    {MdnsServiceKind::Connect, "_adb-tls-connect._tcp"},
    {MdnsServiceKind::Adb, "_adb._tcp"},
}};

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (!is_port_text(text)) return std::nullopt;
  // A leading plus sign that passed the check is dropped, because from_chars does not accept one.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port;
}

std::optional<MdnsService> parse_service_line(std::string_view line) {
  const std::string_view trimmed = platform::trim_unicode_whitespace(line);
  if (trimmed.empty() || trimmed.starts_with("List of")) return std::nullopt;

  const std::vector<std::string_view> fields = platform::split_unicode_whitespace(trimmed);
  if (fields.size() != 3) return std::nullopt;

  std::string_view type = platform::trim_unicode_whitespace(fields[1]);
  while (type.ends_with('.')) type.remove_suffix(1);
  const auto kind = mdns_service_kind(type);
  if (!kind) return std::nullopt;

  const std::string_view address = fields[2];
  // The last colon separates the port, so everything before it must pass the dotted IPv4 check; an
  // IPv6 text fails there.
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view ip = address.substr(0, colon);
  const std::string_view port_text = platform::trim_unicode_whitespace(address.substr(colon + 1));
  const auto port = parse_port(port_text);
  if (!port || !is_dotted_ipv4(ip)) return std::nullopt;
  return MdnsService{std::string(fields[0]), *kind, std::string(ip), *port};
}

}  // namespace

std::string_view mdns_service_type(MdnsServiceKind kind) {
  for (const KnownType& known : kKnownTypes) {
    if (known.kind == kind) return known.text;
  }
  // An empty view for a value that is not in the table.
  return {};
}

std::optional<MdnsServiceKind> mdns_service_kind(std::string_view service_type) {
  for (const KnownType& known : kKnownTypes) {
    if (known.text == service_type) return known.kind;
  }
  return std::nullopt;
}

bool is_dotted_ipv4(std::string_view text) {
  int parts = 0;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view number = text.substr(0, dot);
    if (number.empty() || number.size() > 3 || !all_digits(number)) return false;
    int value = 0;
    for (const char c : number) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    // Only the last part has no dot after it, and exactly four parts are required, so "1.2.3"
    // fails here.
    if (dot == std::string_view::npos) return parts == 4;
    if (parts == 4) return false;
    text.remove_prefix(dot + 1);
  }
}

std::vector<MdnsService> parse_mdns_services(std::string_view reply) {
  std::vector<MdnsService> services;
  while (!reply.empty()) {
    const std::size_t end = reply.find('\n');
    std::string_view line = reply.substr(0, end);
    // A trailing carriage return is cut so that CRLF replies parse the same way. A final line
    // without a newline is still parsed.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto service = parse_service_line(line)) services.push_back(std::move(*service));
    if (end == std::string_view::npos) break;
    reply.remove_prefix(end + 1);
  }
  return services;
}

std::expected<std::vector<MdnsService>, std::string> query_mdns_services(const AdbServerAccess& access) {
  auto socket = connect_adb_server(access);
  if (!socket) return std::unexpected(std::move(socket.error()));
  const auto reply = exchange_host_request(*socket, kHostMdnsServices, access.timeouts);
  // The connection is closed before the reply is checked, whatever the outcome.
  socket->close();
  if (!reply) return std::unexpected(reply.error());
  return parse_mdns_services(*reply);
}

}  // namespace vantrel::device
