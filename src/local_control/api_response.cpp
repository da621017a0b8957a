/*
 * Builds HttpAnswers for JSON successes and errors. Every body is serialized with compact_json and
 * typed application/json.
 */
#include "local_control/api_response.hpp"

namespace vantrel::local_control {

HttpAnswer json_answer(const nlohmann::ordered_json& value) {
  return HttpAnswer{200, std::string(kJsonContentType), compact_json(value), {}};
}

HttpAnswer error_response(ApiErrorKind kind) {
  HttpAnswer answer{http_status_of(kind), std::string(kJsonContentType),
                    compact_json(nlohmann::ordered_json(error_body_for_kind(kind))), {}};
  // Only a 401 carries this challenge header naming the Bearer scheme.
  if (kind == ApiErrorKind::Unauthorized) answer.headers.emplace_back("www-authenticate", "Bearer");
  return answer;
}

HttpAnswer action_result_response(const std::expected<ExternalActionResult, ApiErrorKind>& result) {
  if (!result) return error_response(result.error());
  return json_answer(nlohmann::ordered_json(*result));
}

}  // namespace vantrel::local_control
