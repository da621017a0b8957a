/*
 * Serializes an install answer with a fixed key order, always writing all eight keys with nulls
 * for absent values, and builds the bare canceled answer.
 */
#include "install/install_outcome.hpp"

namespace vantrel::install {

void to_json(nlohmann::ordered_json& out, const InstallOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["status"] = outcome.status;
  out["version"] = outcome.version;
  out["asset"] = outcome.asset;
  // The URL passes through redact_user_info, so a mirror's login never reaches the JSON.
  out["channelUrl"] = download::redact_user_info(outcome.channelUrl);
  out["verified"] = outcome.verified;
  out["channelView"] = download::channel_view_json(outcome.channelView);
  out["unverifiedReasonMessage"] = config::optional_to_json(outcome.unverifiedReasonMessage);
  out["noteMessage"] = config::optional_to_json(outcome.noteMessage);
}

// Every other field keeps its default: empty strings, not verified, and no channel or messages.
InstallOutcome canceled_install_outcome() { return InstallOutcome{.status = "canceled"}; }

}  // namespace vantrel::install
