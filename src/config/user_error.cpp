/*
 * Builds UserError and UserMessage values from a code and optional detail, and writes them as JSON
 * objects that hold only the members present. make_user_error with detail, internal_user_error and
 * config_save_failed all pass through user_error_with_detail, which overwrites detail on the copy
 * it was given.
 */
#include "config/user_error.hpp"

namespace vantrel::config {

UserError make_user_error(std::string_view code) { return UserError{std::string(code), {}, {}}; }

UserError make_user_error(std::string_view code, std::string_view detail) {
  return user_error_with_detail(make_user_error(code), detail);
}

UserError user_error_with_detail(UserError error, std::string_view detail) {
  error.detail = std::string(detail);
  return error;
}

UserMessage make_user_message(std::string_view code) { return UserMessage{std::string(code), {}}; }

UserError internal_user_error(std::string_view message) {
  return user_error_with_detail(make_user_error("error.internal"), message);
}

UserError config_save_failed(std::string_view save_error) {
  return user_error_with_detail(make_user_error("config.saveFailed"), save_error);
}

namespace {

template <typename Json>
void write_message(Json& out, const UserMessage& message) {
  // Resetting to an empty object first drops whatever out held, so only code and any params
  // remain.
  out = Json::object();
  out["code"] = message.code;
  if (message.params) out["params"] = *message.params;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const UserError& error) {
  out = nlohmann::ordered_json::object();
  out["code"] = error.code;
  if (error.params) out["params"] = *error.params;
  if (error.detail) out["detail"] = *error.detail;
}

void to_json(nlohmann::json& out, const UserMessage& message) { write_message(out, message); }
void to_json(nlohmann::ordered_json& out, const UserMessage& message) { write_message(out, message); }

nlohmann::ordered_json optional_to_json(const std::optional<UserError>& error) {
  // A present value goes through the ordered to_json overloads above; an absent one becomes JSON
  // null.
  return error ? nlohmann::ordered_json(*error) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json optional_to_json(const std::optional<UserMessage>& message) {
  return message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
}

}  // namespace vantrel::config
