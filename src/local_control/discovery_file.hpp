#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::local_control {

inline constexpr std::string_view kDiscoveryFileName = "tovu-local.json";

// What the outside client reads to find the service and its token.
struct DiscoveryRecord {
  std::uint32_t version = 1;
  std::string service = "vantrel-tovu";
  std::string baseUrl;
  std::string token;
  std::uint64_t issuedAt = 0;
};

// Two-space indentation, one key per line, in the record's order, no final line break.
std::string serialize_discovery_record(const DiscoveryRecord& record);

// Writes the file through a temporary file (created exclusively, mode 0600) into a private directory.
std::expected<void, std::string> write_discovery_file(const std::filesystem::path& path, const DiscoveryRecord& record);
// A missing file counts as removed.
std::expected<void, std::string> remove_discovery_file(const std::filesystem::path& path);

}  // namespace vantrel::local_control
