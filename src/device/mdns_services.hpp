#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/adb_client.hpp"

namespace vantrel::device {

inline constexpr std::string_view kHostMdnsServices = "host:mdns:services";

// The announcements the program understands; the adb server may list others, which are skipped.
enum class MdnsServiceKind {
  Pairing,  // "_adb-tls-pairing._tcp": the pairing screen is open; the port is the pairing port
  Connect,  // "_adb-tls-connect._tcp": wireless debugging accepts connections on this port
  Adb,      // "_adb._tcp": adb accepts plain TCP connections (also the subnet sweep's hits)
};

std::string_view mdns_service_type(MdnsServiceKind kind);
std::optional<MdnsServiceKind> mdns_service_kind(std::string_view service_type);

// One service as the adb server lists it.
struct MdnsService {
  std::string instance;  // the announced instance name; never used further
  MdnsServiceKind kind = MdnsServiceKind::Adb;
  std::string ip;  // dotted decimal, exactly as the server wrote it
  std::uint16_t port = 0;

  bool operator==(const MdnsService&) const = default;
};

// The services of a "host:mdns:services" reply, in the reply's order. A line qualifies with exactly three
// white-space separated fields (instance, type, IPv4 address ":" port) and a known type, which may end in
// dots; any other line, the server's "List of" header included, is skipped without notice.
std::vector<MdnsService> parse_mdns_services(std::string_view reply);

// Dotted decimal: four numbers 0..255 of one to three digits (leading zeros allowed), nothing else.
bool is_dotted_ipv4(std::string_view text);

// One "host:mdns:services" request on a fresh connection (starting the server when needed): the services,
// or the error text of the connection, the exchange or the server's refusal.
std::expected<std::vector<MdnsService>, std::string> query_mdns_services(const AdbServerAccess& access);

}  // namespace vantrel::device
