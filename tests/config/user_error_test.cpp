/*
 * Checks the JSON form of user messages and errors: members come out in the order code, params,
 * detail, and params or detail appear only when set. Detail is written even when it is an empty
 * string.
 */
#include "config/user_error.hpp"

#include <gtest/gtest.h>

namespace vantrel::config {
namespace {

TEST(UserErrorJson, WritesOnlyPresentMembersInOrder) {
  EXPECT_EQ(nlohmann::ordered_json(make_user_error("device.notFound")).dump(), R"({"code":"device.notFound"})");
  EXPECT_EQ(nlohmann::ordered_json(user_error_with_detail(make_user_error("config.saveFailed"), "")).dump(),
            R"({"code":"config.saveFailed","detail":""})");
  UserMessage fallback = make_user_message("install.fallbackToBestFit");
  // params is set directly on the record and is dumped between code and detail.
  fallback.params = nlohmann::json{{"version", "5.0.1"}};
  EXPECT_EQ(nlohmann::ordered_json(fallback).dump(),
            R"({"code":"install.fallbackToBestFit","params":{"version":"5.0.1"}})");
  UserError both = user_error_with_detail(make_user_error("session.startFailed"), "找不到文件");
  both.params = nlohmann::json{{"alias", "Pixel"}};
  EXPECT_EQ(nlohmann::ordered_json(both).dump(),
            R"({"code":"session.startFailed","params":{"alias":"Pixel"},"detail":"找不到文件"})");
}

TEST(UserErrorJson, SecondDetailReplacesFirst) {
  // A second detail replaces the first instead of being appended to it.
  auto error = user_error_with_detail(user_error_with_detail(make_user_error("x.y"), "first"), "second");
  EXPECT_EQ(error.detail, "second");
}

TEST(UserErrorJson, AbsentEmbeddedRecordIsNull) {
  // An empty optional becomes JSON null rather than an object.
  EXPECT_TRUE(optional_to_json(std::optional<UserError>{}).is_null());
  // Whatever text is given, the code is the fixed error.internal.
  EXPECT_EQ(internal_user_error("后台任务执行失败：boom").code, "error.internal");
}

}  // namespace
}  // namespace vantrel::config
