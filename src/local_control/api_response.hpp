#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "local_control/api_records.hpp"
#include "local_control/http_exchange.hpp"

namespace vantrel::local_control {

inline constexpr std::string_view kJsonContentType = "application/json";

// 200 with the value as compact JSON.
HttpAnswer json_answer(const nlohmann::ordered_json& value);
// The kind's status with its ErrorBody; a 401 also carries "www-authenticate: Bearer".
HttpAnswer error_response(ApiErrorKind kind);
HttpAnswer action_result_response(const std::expected<ExternalActionResult, ApiErrorKind>& result);

}  // namespace vantrel::local_control
