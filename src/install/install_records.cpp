/*
 * Small helpers shared by the install steps: a unique name suffix, the fallback notice and the
 * running-sessions error.
 */
#include "install/install_records.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "platform/clock.hpp"

namespace vantrel::install {

// The process id separates concurrent processes, and the nanosecond clock separates calls within
// one process.
std::string unique_suffix() { return fmt::format("{}-{}", ::getpid(), platform::now_unix_ns()); }

std::optional<config::UserMessage> fallback_to_best_fit_notice(bool has_fallback_note, const std::string& version) {
  if (!has_fallback_note) return std::nullopt;
  auto notice = config::make_user_message("install.fallbackToBestFit");
  notice.params = nlohmann::json{{"version", version}};
  return notice;
}

std::optional<std::string> sessions_running_error(std::size_t running_devices) {
  // A count of zero gives no error; any positive count is named in the message.
  if (running_devices == 0) return std::nullopt;
  return fmt::format("仍有 {} 台设备的会话在运行，请先断开连接再重新下载。", running_devices);
}

}  // namespace vantrel::install
