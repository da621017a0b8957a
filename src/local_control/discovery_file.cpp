/*
 * Writes and removes the discovery file that tells an outside client the service's address and
 * token. The record is serialized as indented JSON with its keys in a fixed order. It is then
 * written atomically through a temporary file after ensure_private_directory prepares the parent
 * directory. Removal treats a missing file as success.
 */
#include "local_control/discovery_file.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "config/atomic_json_file.hpp"
#include "local_control/private_directory.hpp"
#include "platform/file_io.hpp"

namespace vantrel::local_control {
namespace {

// The temporary names of this file's writes, counted for the whole process.
config::TempNameCounter discovery_temp_names{0};

}  // namespace

std::string serialize_discovery_record(const DiscoveryRecord& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["version"] = record.version;
  out["service"] = record.service;
  out["baseUrl"] = record.baseUrl;
  out["token"] = record.token;
  out["issuedAt"] = record.issuedAt;
  // The replace handler turns invalid UTF-8 in the strings into replacement characters instead of
  // throwing.
  return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> write_discovery_file(const std::filesystem::path& path,
                                                      const DiscoveryRecord& record) {
  if (auto private_dir = ensure_private_directory(path.parent_path()); !private_dir) return private_dir;
  auto written = config::write_file_atomically(path, serialize_discovery_record(record), discovery_temp_names,
                                               config::TempNameStem::FileNameAndDot);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

std::expected<void, std::string> remove_discovery_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  // Any other error is returned as text, and the file may remain in place.
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(platform::error_text(error));
  return {};
}

}  // namespace vantrel::local_control
