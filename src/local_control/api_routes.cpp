/*
 * Maps a request target to a route and runs it. The state and device-action routes go through
 * guard_api_request, while documents and unknown paths pass only the Host and Origin check. A
 * state request is answered at once. An admitted connect or disconnect returns a continuation that
 * keeps the Admission alive until the body has been read and the core call has returned. Device
 * ids are matched raw and percent-decoded only after admission.
 */
#include "local_control/api_routes.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "config/device_list.hpp"
#include "local_control/api_documents.hpp"
#include "local_control/api_response.hpp"
#include "local_control/ascii_text.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::local_control {

namespace {

using namespace std::chrono_literals;

constexpr auto kStateTimeLimit = 2s;
constexpr std::string_view kDevicesPrefix = "/v1/devices/";

HttpAnswer empty_answer(int status) { return HttpAnswer{status, {}, {}, {}}; }

HttpAnswer method_not_allowed(std::string_view allowed) {
  HttpAnswer answer = empty_answer(405);
  answer.headers.emplace_back("allow", std::string(allowed));
  return answer;
}

HttpAnswer invalid_path_segment() { return HttpAnswer{400, "text/plain; charset=utf-8", "Invalid URL", {}}; }

// Gives the core a two-second deadline. A result that arrives after the deadline is still
// discarded with 503, so a late snapshot is never returned.
HttpAnswer state_handler(LocalControlCore& core) {
  const auto deadline = std::chrono::steady_clock::now() + kStateTimeLimit;
  const auto state = core.state(deadline);
  if (!state || std::chrono::steady_clock::now() > deadline) return error_response(ApiErrorKind::ServiceUnavailable);
  return json_answer(nlohmann::ordered_json(*state));
}

BodyContinuation device_action(std::shared_ptr<LocalControlCore> core, RouteKind kind, std::string device_id,
                               Admission admission) {
  return [core = std::move(core), kind, device_id = std::move(device_id),
          admission = std::move(admission)](std::string_view body) {
    // Connect and disconnect take no body, so any byte makes the request invalid.
    if (!body.empty() || !core) return error_response(ApiErrorKind::InvalidRequest);
    // This is the gate lease's token, or an empty token that never stops when there is no lease.
    const auto stop = admission.stop_token();
    return action_result_response(kind == RouteKind::Connect ? core->connect(device_id, stop)
                                                             : core->disconnect(device_id, stop));
  };
}

RouteOutcome device_route(ApiGuardState& state, const HttpRequestHead& head, const RouteMatch& route) {
  const bool is_action = route.kind != RouteKind::State;
  // The guard runs before the method check, so a request with a wrong method and bad credentials
  // gets 401, not 405. On action routes the gate lease is taken even for a wrong method, and it is
  // released with the Admission when the function returns.
  auto admission = guard_api_request(state, head, is_action);
  if (!admission) return error_response(admission.error());

  if (!is_action) {
    if (head.method != "GET") return method_not_allowed("GET");
    if (!state.core) return error_response(ApiErrorKind::ServiceUnavailable);
    return state_handler(*state.core);
  }
  if (head.method != "POST") return method_not_allowed("POST");
  // Decoding after matching means an encoded "%2F" in the segment becomes "/" inside the id.
  std::string device_id = percent_decode(route.device_id_segment);
  // No device has such an id, so nothing is looked up or locked for it.
  if (device_id.size() > config::kLongestDeviceId) return error_response(ApiErrorKind::DeviceNotFound);
  // Reached only for ids within the length limit, so an overlong id gets 404 even when it is not
  // valid UTF-8.
  if (!platform::is_valid_utf8(device_id)) return invalid_path_segment();
  return device_action(state.core, route.kind, std::move(device_id), std::move(*admission));
}

HttpAnswer document_route(const ApiGuardState& state, const HttpRequestHead& head, RouteKind kind) {
  if (auto allowed = guard_docs_origin(state.port, head); !allowed) return error_response(allowed.error());
  // Unknown paths pass the origin check first, so a refused origin sees the guard's error rather
  // than 404.
  if (kind == RouteKind::Unknown) return empty_answer(404);
  if (head.method != "GET") return method_not_allowed("GET");
  if (kind == RouteKind::OpenApiJson) return HttpAnswer{200, std::string(kJsonContentType), openapi_document(), {}};
  return HttpAnswer{200, "text/html; charset=utf-8", api_docs_page(), {}};
}

}  // namespace

RouteMatch match_route(std::string_view target) {
  // The query is cut off before matching. Device routes refuse it later in the guard, while the
  // documents ignore it.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path == "/v1/state") return {RouteKind::State, {}};
  if (path == "/api-docs") return {RouteKind::ApiDocs, {}};
  if (path == "/api-docs/openapi.json") return {RouteKind::OpenApiJson, {}};
  if (path.starts_with(kDevicesPrefix)) {
    const std::string_view rest = path.substr(kDevicesPrefix.size());
    const std::size_t slash = rest.find('/');
    // A slash at 0 means an empty id, as in "/v1/devices//connect", and no slash means no action
    // part; both match nothing.
    if (slash == 0 || slash == std::string_view::npos) return {};
    // Everything after the first slash must equal the action name, so "/v1/devices/a/b/connect" is
    // unknown.
    const std::string_view action = rest.substr(slash + 1);
    if (action == "connect") return {RouteKind::Connect, rest.substr(0, slash)};
    if (action == "disconnect") return {RouteKind::Disconnect, rest.substr(0, slash)};
  }
  return {};
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The i + 2 < size test makes sure both digits exist, so a trailing "%4" is copied as it is.
    // For example, "a%41" decodes to "aA".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

RouteOutcome route_request(ApiGuardState& state, const HttpRequestHead& head) {
  const RouteMatch route = match_route(head.target);
  switch (route.kind) {
    case RouteKind::State:
    case RouteKind::Connect:
    case RouteKind::Disconnect:
      return device_route(state, head, route);
    case RouteKind::ApiDocs:
    case RouteKind::OpenApiJson:
    case RouteKind::Unknown:
      break;
  }
  // Reached for the two documents and for unknown paths.
  return document_route(state, head, route.kind);
}

}  // namespace vantrel::local_control
