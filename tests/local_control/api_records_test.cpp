/*
 * Checks how API records and error kinds become HTTP answers. Every ApiErrorKind has a fixed
 * status and a compact JSON body with code, message and retryable, and only Unauthorized adds a
 * header. ExternalState and ExternalActionResult serialize through ordered_json in a fixed key
 * order, and compact_json writes them out. action_result_response sends either the record or the
 * error of its kind.
 */
#include "local_control/api_records.hpp"

#include <gtest/gtest.h>

#include "local_control/api_response.hpp"

namespace vantrel::local_control {
namespace {

struct KindCase {
  ApiErrorKind kind;
  int status;
  const char* body;
};

TEST(ApiErrorKinds, EachKindHasItsStatusAndFixedCompactBody) {
  // DeviceUnavailable and OperationConflict share status 409 and differ only in code and message.
  // The 400 to 404 kinds are the ones not marked retryable.
  const KindCase cases[] = {
      {ApiErrorKind::InvalidRequest, 400, R"({"code":"invalid_request","message":"请求格式不正确。","retryable":false})"},
      {ApiErrorKind::Unauthorized, 401, R"({"code":"unauthorized","message":"访问凭据无效或已撤销。","retryable":false})"},
      {ApiErrorKind::Forbidden, 403, R"({"code":"forbidden","message":"当前来源无权访问本地控制服务。","retryable":false})"},
      {ApiErrorKind::DeviceNotFound, 404, R"({"code":"device_not_found","message":"设备不存在。","retryable":false})"},
      {ApiErrorKind::DeviceUnavailable, 409, R"({"code":"device_unavailable","message":"设备当前不可连接。","retryable":true})"},
      {ApiErrorKind::OperationConflict, 409, R"({"code":"operation_conflict","message":"设备操作正在处理中。","retryable":true})"},
      {ApiErrorKind::OperationFailed, 422,
       R"({"code":"operation_failed","message":"设备操作失败，请查看 Vantrel 运行日志。","retryable":true})"},
      {ApiErrorKind::RateLimited, 429, R"({"code":"rate_limited","message":"请求过于频繁，请稍后重试。","retryable":true})"},
      {ApiErrorKind::ServiceUnavailable, 503,
       R"({"code":"service_unavailable","message":"本地控制服务暂不可用。","retryable":true})"},
      {ApiErrorKind::InternalError, 500, R"({"code":"internal_error","message":"本地控制服务发生内部错误。","retryable":true})"},
  };
  // The table is walked in the order of kAllApiErrorKinds. Adding a kind without a row fails here
  // rather than going unchecked.
  ASSERT_EQ(std::size(cases), kAllApiErrorKinds.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].body);
    EXPECT_EQ(kAllApiErrorKinds[i], cases[i].kind);
    const HttpAnswer answer = error_response(cases[i].kind);
    EXPECT_EQ(answer.status, cases[i].status);
    EXPECT_EQ(answer.content_type, "application/json");
    EXPECT_EQ(answer.body, cases[i].body);
  }
}

TEST(ApiErrorKinds, OnlyUnauthorizedAsksForABearerToken) {
  for (const ApiErrorKind kind : kAllApiErrorKinds) {
    const HttpAnswer answer = error_response(kind);
    if (kind == ApiErrorKind::Unauthorized) {
      // The header name is matched in lower case, exactly as error_response stores it.
      ASSERT_EQ(answer.headers.size(), 1u);
      EXPECT_EQ(answer.headers[0].first, "www-authenticate");
      EXPECT_EQ(answer.headers[0].second, "Bearer");
    } else {
      EXPECT_TRUE(answer.headers.empty()) << error_body_for_kind(kind).code;
    }
  }
}

TEST(ApiRecords, AbsentValuesAreWrittenAsNull) {
  ExternalState state;
  state.statusSequence = 7;
  state.probed = true;
  // The initializer order is id, alias, kind, connectionId, status, matching the serialized key
  // order below.
  state.devices.push_back({"d1", "电话", "wifi", "10.0.0.2:5555", "idle"});
  // protocolVersion 1 and stale false come from the record's defaults. An unset error is written
  // as null rather than left out.
  EXPECT_EQ(compact_json(nlohmann::ordered_json(state)),
            R"({"protocolVersion":1,"statusSequence":7,"probed":true,"stale":false,"error":null,)"
            R"("devices":[{"id":"d1","alias":"电话","kind":"wifi","connectionId":"10.0.0.2:5555","status":"idle"}]})");

  state.error = "设备状态暂不可用";
  state.devices.clear();
  EXPECT_EQ(compact_json(nlohmann::ordered_json(state)),
            R"({"protocolVersion":1,"statusSequence":7,"probed":true,"stale":false,"error":"设备状态暂不可用","devices":[]})");
}

TEST(ApiRecords, ActionResultAnswersWithItsJsonOrTheErrorOfItsKind) {
  const HttpAnswer ok = action_result_response(ExternalActionResult{"d 1", "connected", true, std::nullopt});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"deviceId":"d 1","status":"connected","changed":true,"warning":null})");

  const HttpAnswer warned =
      action_result_response(ExternalActionResult{"d", "connected", true, "session.windowArrangementDegraded"});
  EXPECT_EQ(warned.body, R"({"deviceId":"d","status":"connected","changed":true,"warning":"session.windowArrangementDegraded"})");

  // The error path produces the same status and body as error_response for that kind.
  const HttpAnswer missing = action_result_response(std::unexpected(ApiErrorKind::DeviceNotFound));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"code":"device_not_found","message":"设备不存在。","retryable":false})");
}

TEST(ApiRecords, TextThatIsNotUtf8NeverFailsTheAnswer) {
  // The byte 0xff is not valid UTF-8. Serialization replaces it with EF BF BD, the encoding of
  // U+FFFD, instead of failing.
  ExternalActionResult result{std::string("bad\xff id"), "idle", false, std::nullopt};
  EXPECT_EQ(compact_json(nlohmann::ordered_json(result)),
            "{\"deviceId\":\"bad\xEF\xBF\xBD id\",\"status\":\"idle\",\"changed\":false,\"warning\":null}");
}

}  // namespace
}  // namespace vantrel::local_control
