/*
 * Runs the admission checks for the device routes, plus the bare Host and Origin check used for
 * everything else. guard_api_request stops at the first refusal. On success it returns an
 * Admission that owns the in-flight permit and, for actions, the gate lease, and both are given
 * back when the Admission is destroyed.
 */
#include "local_control/api_guard.hpp"

#include "local_control/access_checks.hpp"

namespace vantrel::local_control {

std::expected<Admission, ApiErrorKind> guard_api_request(ApiGuardState& state, const HttpRequestHead& head,
                                                         bool is_device_action) {
  if (has_query_component(head.target)) return std::unexpected(ApiErrorKind::InvalidRequest);
  if (auto origin = guard_docs_origin(state.port, head); !origin) return std::unexpected(origin.error());
  if (!state.window.try_admit()) return std::unexpected(ApiErrorKind::RateLimited);
  auto permit = state.in_flight.try_acquire();
  if (!permit) return std::unexpected(ApiErrorKind::RateLimited);

  // A refused token returns from here, and the permit taken above is dropped with it, so only
  // admitted requests keep a slot. The window has already counted the request.
  const auto token = bearer_token_of(head.first_header("Authorization"));
  if (!token || !state.credentials || !state.credentials->verify_token(*token)) {
    return std::unexpected(ApiErrorKind::Unauthorized);
  }

  if (!is_device_action) return Admission(std::move(*permit), std::nullopt);
  // A null gate and a gate that refuses entry both end as 503.
  auto lease = state.gate ? state.gate->enter() : std::nullopt;
  if (!lease) return std::unexpected(ApiErrorKind::ServiceUnavailable);
  return Admission(std::move(*permit), std::move(lease));
}

std::expected<void, ApiErrorKind> guard_docs_origin(std::uint16_t port, const HttpRequestHead& head) {
  return check_host_origin(port, head.first_header("Host"), head.first_header("Origin"));
}

}  // namespace vantrel::local_control
