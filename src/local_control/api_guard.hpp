#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

#include "local_control/action_gate.hpp"
#include "local_control/api_records.hpp"
#include "local_control/credential_store.hpp"
#include "local_control/http_exchange.hpp"
#include "local_control/in_flight_limiter.hpp"
#include "local_control/local_control_core.hpp"
#include "local_control/request_window.hpp"

namespace vantrel::local_control {

inline constexpr std::size_t kInFlightPermits = 32;

// What all requests of one run share; every start makes a fresh one.
struct ApiGuardState {
  ApiGuardState(std::uint16_t bound_port, std::shared_ptr<CredentialStore> store,
                std::shared_ptr<ActionGate> action_gate, std::shared_ptr<LocalControlCore> run_core,
                RequestWindowLimits window_limits = {}, RequestWindow::Clock window_clock = &std::chrono::steady_clock::now)
      : port(bound_port),
        credentials(std::move(store)),
        window(window_limits, std::move(window_clock)),
        in_flight(kInFlightPermits),
        gate(std::move(action_gate)),
        core(std::move(run_core)) {}

  std::uint16_t port;
  std::shared_ptr<CredentialStore> credentials;
  RequestWindow window;
  InFlightLimiter in_flight;
  std::shared_ptr<ActionGate> gate;
  std::shared_ptr<LocalControlCore> core;
};

// A device request the guard let through. Holds its permit and, for connect and disconnect, its place
// in the action gate until destroyed (the gate's place is given back first).
class Admission {
 public:
  Admission(InFlightLimiter::Permit permit, std::optional<ActionGate::Lease> lease)
      : permit_(std::move(permit)), lease_(std::move(lease)) {}

  std::stop_token stop_token() const { return lease_ ? lease_->stop_token() : std::stop_token(); }

 private:
  InFlightLimiter::Permit permit_;
  std::optional<ActionGate::Lease> lease_;
};

// The checks in front of the three device routes, in order: query, Host and Origin, request window,
// in-flight permit, Bearer token, and for the two actions the action gate. The first failing check
// answers; a request counted by the window stays counted.
std::expected<Admission, ApiErrorKind> guard_api_request(ApiGuardState& state, const HttpRequestHead& head,
                                                         bool is_device_action);

// The Host and Origin check alone, in front of the documents and of every path outside the table.
std::expected<void, ApiErrorKind> guard_docs_origin(std::uint16_t port, const HttpRequestHead& head);

}  // namespace vantrel::local_control
