#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/user_error.hpp"
#include "session/session_record.hpp"

namespace vantrel::session {

// The interface's request to open an app of a device.
struct OpenAppRequest {
  std::string deviceId;
  std::string packageName;  // white space around it is ignored
  std::string mode;         // "currentWindow" or "newWindow"
  std::vector<std::string> args;  // the device's scrcpy arguments, for a new window

  bool operator==(const OpenAppRequest&) const = default;
};

struct OpenAppResult {
  bool startedWindow = false;
  std::vector<SessionInfo> sessions;  // every session after the work
  std::optional<config::UserError> warning;  // the session start's, when a window was started
  // "apps.fallbackNewWindow", "apps.headlessNotice" or "session.windowArrangementDegraded"
  std::optional<config::UserMessage> notice;
};

// Keys startedWindow, sessions, warning, notice; absent values as null.
void to_json(nlohmann::ordered_json& out, const OpenAppResult& result);

}  // namespace vantrel::session
