#pragma once

#include <expected>
#include <stop_token>

#include "download/update_check.hpp"
#include "self_update/app_update_host.hpp"
#include "self_update/app_update_records.hpp"
#include "self_update/app_update_state.hpp"

namespace vantrel::self_update {

// Downloads the package the last check selected, through any channel, with "app-update-progress"
// events, and keeps it only when its SHA-256 equals the digest the check read from the official host.
// Refuses a candidate that is not newer than the running program. The AppImage kind downloads next to
// the user's AppImage; the Debian kind into the application-data directory, where a verified package
// gets its asset's name. Registers its job in the download slot while it runs; a cancel deletes the
// partial file. Logs under "app-update".
std::expected<AppUpdateOutcome, AppUpdateError> start_app_update(download::ReleaseAccess& access, AppUpdateSlots& slots,
                                                                 const AppUpdateHost& host, std::stop_token stop = {});

}  // namespace vantrel::self_update
