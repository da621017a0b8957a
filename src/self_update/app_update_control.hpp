#pragma once

#include <expected>
#include <string>

#include "self_update/app_update_state.hpp"

namespace vantrel::self_update {

// Asks the running update download, if any, to stop; answers nothing either way.
void cancel_app_update(UpdateDownloadSlot& download);

// Asks the running update download to move on to its next channel; without one, the plain text
// "当前没有进行中的应用更新下载".
std::expected<void, std::string> switch_app_update_channel(UpdateDownloadSlot& download);

}  // namespace vantrel::self_update
