/*
 * Maps each ApiErrorKind to its wire code, HTTP status, retry flag and message through one table.
 * It also turns the API records into ordered JSON objects whose keys appear in the order they are
 * assigned. compact_json is the one serializer the bodies go through.
 */
#include "local_control/api_records.hpp"

namespace vantrel::local_control {

namespace {

// One row of the error table. code and message point at string literals, so a row stays valid
// after row_of returns it.
struct KindRow {
  std::string_view code;
  int status;
  bool retryable;
  std::string_view message;
};

// InternalError breaks out of the switch, so it and any value outside the listed enumerators all
// get the 500 row after the switch.
KindRow row_of(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::InvalidRequest:
      return {"invalid_request", 400, false, "请求格式不正确。"};
    case ApiErrorKind::Unauthorized:
      return {"unauthorized", 401, false, "访问凭据无效或已撤销。"};
    case ApiErrorKind::Forbidden:
      return {"forbidden", 403, false, "当前来源无权访问本地控制服务。"};
    case ApiErrorKind::DeviceNotFound:
      return {"device_not_found", 404, false, "设备不存在。"};
    case ApiErrorKind::DeviceUnavailable:
      return {"device_unavailable", 409, true, "设备当前不可连接。"};
    case ApiErrorKind::OperationConflict:
      return {"operation_conflict", 409, true, "设备操作正在处理中。"};
    case ApiErrorKind::OperationFailed:
      return {"operation_failed", 422, true, "设备操作失败，请查看 Vantrel 运行日志。"};
    case ApiErrorKind::RateLimited:
      return {"rate_limited", 429, true, "请求过于频繁，请稍后重试。"};
    case ApiErrorKind::ServiceUnavailable:
      return {"service_unavailable", 503, true, "本地控制服务暂不可用。"};
    case ApiErrorKind::InternalError:
      break;
  }
  return {"internal_error", 500, true, "本地控制服务发生内部错误。"};
}

// An empty optional becomes JSON null, so the key is always written rather than left out.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

ErrorBody error_body_for_kind(ApiErrorKind kind) {
  const KindRow row = row_of(kind);
  return ErrorBody{std::string(row.code), std::string(row.message), row.retryable};
}

int http_status_of(ApiErrorKind kind) { return row_of(kind).status; }

void to_json(nlohmann::ordered_json& out, const ErrorBody& body) {
  out = nlohmann::ordered_json::object();
  out["code"] = body.code;
  out["message"] = body.message;
  out["retryable"] = body.retryable;
}

void to_json(nlohmann::ordered_json& out, const ExternalDevice& device) {
  out = nlohmann::ordered_json::object();
  out["id"] = device.id;
  out["alias"] = device.alias;
  out["kind"] = device.kind;
  out["connectionId"] = device.connectionId;
  out["status"] = device.status;
}

void to_json(nlohmann::ordered_json& out, const ExternalState& state) {
  out = nlohmann::ordered_json::object();
  out["protocolVersion"] = state.protocolVersion;
  out["statusSequence"] = state.statusSequence;
  out["probed"] = state.probed;
  out["stale"] = state.stale;
  out["error"] = optional_text(state.error);
  // Set to an empty array first, so a state with no devices still gives "devices": []. Each
  // push_back converts through the ExternalDevice to_json above.
  out["devices"] = nlohmann::ordered_json::array();
  for (const ExternalDevice& device : state.devices) out["devices"].push_back(device);
}

void to_json(nlohmann::ordered_json& out, const ExternalActionResult& result) {
  out = nlohmann::ordered_json::object();
  out["deviceId"] = result.deviceId;
  out["status"] = result.status;
  out["changed"] = result.changed;
  out["warning"] = optional_text(result.warning);
}

std::string compact_json(const nlohmann::ordered_json& value) {
  // Indent -1 writes no newlines or indentation, and ensure_ascii false keeps non-ASCII characters
  // as raw UTF-8. The replace handler substitutes U+FFFD for invalid UTF-8 bytes instead of
  // throwing.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vantrel::local_control
