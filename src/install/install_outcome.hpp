#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "config/user_error.hpp"
#include "download/channel_view.hpp"

namespace vantrel::install {

// The answer of the runtime install commands. Every answer carries all eight keys; absent values are null.
struct InstallOutcome {
  std::string status{};  // "done", "needsConfirmation", "canceled"
  std::string version{};
  std::string asset{};
  std::string channelUrl{};  // the URL the archive came from; a mirror's login is never shown
  bool verified = false;
  std::optional<download::ChannelView> channelView{};
  std::optional<config::UserError> unverifiedReasonMessage{};  // "install.unverified" with the reason
  std::optional<config::UserMessage> noteMessage{};

  bool operator==(const InstallOutcome&) const = default;
};
void to_json(nlohmann::ordered_json& out, const InstallOutcome& outcome);

InstallOutcome canceled_install_outcome();

}  // namespace vantrel::install
