#pragma once

#include <functional>
#include <string_view>
#include <variant>

#include "local_control/api_guard.hpp"
#include "local_control/http_exchange.hpp"

namespace vantrel::local_control {

enum class RouteKind { State, Connect, Disconnect, ApiDocs, OpenApiJson, Unknown };

struct RouteMatch {
  RouteKind kind = RouteKind::Unknown;
  std::string_view device_id_segment;  // still percent-encoded; connect and disconnect only
};

// Matches the path of the request target (up to any "?") segment by segment, undecoded; a target that
// does not start with "/" (an absolute-form target, for one) matches nothing.
RouteMatch match_route(std::string_view target);

// Decodes %HH escapes; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// What a device action still needs once its body has been read (at most the body limit).
using BodyContinuation = std::move_only_function<HttpAnswer(std::string_view body)>;
using RouteOutcome = std::variant<HttpAnswer, BodyContinuation>;

// Routes one request whose head has arrived: runs the route's guard and then its handler, or, for an
// admitted connect or disconnect, hands back the rest of the work to run once the body is in. Paths
// outside the table get 404 with an empty body behind the Host and Origin check; a known path with
// another method gets 405 after the route's guard.
RouteOutcome route_request(ApiGuardState& state, const HttpRequestHead& head);

}  // namespace vantrel::local_control
