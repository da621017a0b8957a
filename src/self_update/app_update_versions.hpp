#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "self_update/app_update_records.hpp"

namespace vantrel::self_update {

// The check's state of the latest release against the running program: "updateAvailable",
// "upToDate" or "installedNewer"; versions that do not compare give the "check" error.
std::expected<std::string, AppUpdateError> app_update_state(std::string_view current, std::string_view latest);

// Nothing when `offered` is newer than `current`; otherwise the "check" refusal. A stale or replayed
// feed must never bring back an older release.
std::optional<AppUpdateError> refuse_unless_newer(std::string_view current, std::string_view offered);

}  // namespace vantrel::self_update
