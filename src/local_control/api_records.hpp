/*
 * Declares the records the local API sends: error bodies with their code, message and retry flag,
 * the device state snapshot, and the result of a connect or disconnect. Each record has a to_json
 * overload in the same namespace, which nlohmann finds by argument-dependent lookup, so the
 * records convert directly into ordered_json.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::local_control {

// Every refusal or failure the service answers with; the order is the wire table's order.
enum class ApiErrorKind {
  InvalidRequest,
  Unauthorized,
  Forbidden,
  DeviceNotFound,
  DeviceUnavailable,
  OperationConflict,
  OperationFailed,
  RateLimited,
  ServiceUnavailable,
  InternalError,
};

// The ten kinds in enum order, for code that must visit every kind; a new enumerator has to be
// added here as well.
inline constexpr std::array kAllApiErrorKinds = {
    ApiErrorKind::InvalidRequest,    ApiErrorKind::Unauthorized,       ApiErrorKind::Forbidden,
    ApiErrorKind::DeviceNotFound,    ApiErrorKind::DeviceUnavailable,  ApiErrorKind::OperationConflict,
    ApiErrorKind::OperationFailed,   ApiErrorKind::RateLimited,        ApiErrorKind::ServiceUnavailable,
    ApiErrorKind::InternalError,
};

// The JSON body of every error answer; error_body_for_kind fills it from the kind's table row.
struct ErrorBody {
  std::string code;
  std::string message;
  bool retryable = false;

  bool operator==(const ErrorBody&) const = default;
};

ErrorBody error_body_for_kind(ApiErrorKind kind);
int http_status_of(ApiErrorKind kind);

struct ExternalDevice {
  std::string id;
  std::string alias;
  std::string kind;
  std::string connectionId;
  std::string status;

  bool operator==(const ExternalDevice&) const = default;
};

struct ExternalState {
  // Goes out as protocolVersion and stays 1 unless the producer sets another value.
  std::uint32_t protocolVersion = 1;
  std::uint64_t statusSequence = 0;
  bool probed = false;
  bool stale = false;
  // When absent, this is written as JSON null.
  std::optional<std::string> error;
  std::vector<ExternalDevice> devices;

  bool operator==(const ExternalState&) const = default;
};

struct ExternalActionResult {
  std::string deviceId;
  std::string status;
  bool changed = false;
  std::optional<std::string> warning;

  bool operator==(const ExternalActionResult&) const = default;
};

void to_json(nlohmann::ordered_json& out, const ErrorBody& body);
void to_json(nlohmann::ordered_json& out, const ExternalDevice& device);
void to_json(nlohmann::ordered_json& out, const ExternalState& state);
void to_json(nlohmann::ordered_json& out, const ExternalActionResult& result);

// The wire form of every body: no whitespace between tokens; text that is not valid UTF-8 is replaced
// rather than failing the answer.
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace vantrel::local_control
