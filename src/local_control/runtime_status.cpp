/*
 * Turns a status kind into its lowercase word and builds the JSON object the interface reads,
 * adding each optional field only when it holds a value.
 */
#include "local_control/runtime_status.hpp"

namespace vantrel::local_control {

std::string_view runtime_status_word(RuntimeStatusKind kind) {
  switch (kind) {
    case RuntimeStatusKind::Disabled:
      return "disabled";
    case RuntimeStatusKind::Starting:
      return "starting";
    case RuntimeStatusKind::Running:
      return "running";
    // Error, and any value outside the enum, falls through to the "error" word after the switch.
    case RuntimeStatusKind::Error:
      break;
  }
  return "error";
}

nlohmann::ordered_json serialize_runtime_status(const RuntimeStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = runtime_status_word(status.status);
  if (status.message) out["message"] = *status.message;
  if (status.baseUrl) out["baseUrl"] = *status.baseUrl;
  if (status.apiDocsUrl) out["apiDocsUrl"] = *status.apiDocsUrl;
  return out;
}

}  // namespace vantrel::local_control
