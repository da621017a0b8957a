#pragma once

#include <expected>
#include <stop_token>

#include "download/update_check.hpp"
#include "self_update/app_update_host.hpp"
#include "self_update/app_update_records.hpp"
#include "self_update/app_update_state.hpp"

namespace vantrel::self_update {

// Reads the program's latest release and tells whether it is newer than the running program. The feed
// carries the package digest, so it is read from the official API host over TLS only, never through a
// mirror. A successful check replaces the update candidate and keeps a kept package only when it is
// exactly the latest version and its file is still there; a failed one changes nothing but the channel
// memory's `failed` list. Logs under "app-update".
std::expected<AppUpdateCheck, AppUpdateError> check_app_update(download::ReleaseAccess& access, AppUpdateSlots& slots,
                                                               const AppUpdateHost& host, std::stop_token stop = {});

}  // namespace vantrel::self_update
