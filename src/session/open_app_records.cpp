/*
 * Writes an OpenAppResult as JSON with keys in a fixed order. Each session goes through its own
 * to_json, and an absent warning or notice goes through optional_to_json.
 */
#include "session/open_app_records.hpp"

namespace vantrel::session {

void to_json(nlohmann::ordered_json& out, const OpenAppResult& result) {
  out = nlohmann::ordered_json::object();
  out["startedWindow"] = result.startedWindow;
  out["sessions"] = nlohmann::ordered_json::array();
  for (const SessionInfo& info : result.sessions) out["sessions"].push_back(info);
  out["warning"] = config::optional_to_json(result.warning);
  out["notice"] = config::optional_to_json(result.notice);
}

}  // namespace vantrel::session
