/*
 * Builds the names of the self-update's files from the shared prefixes, so every name starts with
 * the prefix the start-up sweep deletes.
 */
#include "self_update/app_update_files.hpp"

#include <fmt/format.h>

namespace vantrel::self_update {

std::string write_probe_file_name(std::uint32_t pid) { return fmt::format("{}probe-{}", kAppUpdateFilePrefix, pid); }

std::string package_file_name(std::string_view version, std::uint32_t pid, std::uint64_t now_ms, PackageKind kind) {
  // Example: version 1.4.0, pid 812, time 1700 and kind Deb give
  // ".vl2-app-update-1.4.0-812-1700.download"; only Dmg gets "dmg".
  return fmt::format("{}{}-{}-{}.{}", kAppUpdateFilePrefix, version, pid, now_ms,
                     kind == PackageKind::Dmg ? "dmg" : "download");
}

std::string backup_file_name(std::string_view version, std::uint32_t pid, std::uint64_t now_ms) {
  return fmt::format("{}{}-{}-{}", kAppUpdateBackupPrefix, version, pid, now_ms);
}

}  // namespace vantrel::self_update
