#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "self_update/app_update_records.hpp"

namespace vantrel::self_update {

// Every file the self-update leaves next to the program starts with this, so start-up can find leftovers.
inline constexpr std::string_view kAppUpdateFilePrefix = ".vl2-app-update-";
inline constexpr std::string_view kAppUpdateBackupPrefix = ".vl2-app-update-backup-";

// ".vl2-app-update-probe-{pid}"
std::string write_probe_file_name(std::uint32_t pid);
// ".vl2-app-update-{version}-{pid}-{ms}.{extension}": "dmg" for the dmg kind, "download" for the others.
std::string package_file_name(std::string_view version, std::uint32_t pid, std::uint64_t now_ms, PackageKind kind);
// ".vl2-app-update-backup-{version}-{pid}-{ms}"
std::string backup_file_name(std::string_view version, std::uint32_t pid, std::uint64_t now_ms);

}  // namespace vantrel::self_update
