#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

#include "self_update/app_update_records.hpp"

namespace vantrel::self_update {

// The AppImage kind when `APPIMAGE` names an existing regular file (not a link) that `user` owns: that
// file is what an update replaces. Any other case is the Debian package kind, which only hands a
// verified package to the system's installer.
PackageKind linux_package_kind(const std::optional<std::string>& appimage, uid_t user);

}  // namespace vantrel::self_update
