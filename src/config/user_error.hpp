#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::config {

// An error the interface translates by its code; detail is the core's own (Chinese) explanation.
struct UserError {
  std::string code;
  std::optional<nlohmann::json> params;
  std::optional<std::string> detail;

  bool operator==(const UserError&) const = default;
};

// A warning or notice carried inside a result.
struct UserMessage {
  std::string code;
  std::optional<nlohmann::json> params;

  bool operator==(const UserMessage&) const = default;
};

UserError make_user_error(std::string_view code);
UserError make_user_error(std::string_view code, std::string_view detail);
UserError user_error_with_detail(UserError error, std::string_view detail);
UserMessage make_user_message(std::string_view code);
UserError internal_user_error(std::string_view message);
UserError config_save_failed(std::string_view save_error);

// Members in order code, params, detail; absent members are left out. Only the ordered form exists: a
// key-sorted object would put detail before params.
void to_json(nlohmann::ordered_json& out, const UserError& error);
void to_json(nlohmann::json& out, const UserMessage& message);
void to_json(nlohmann::ordered_json& out, const UserMessage& message);

// An absent embedded record is written as null.
nlohmann::ordered_json optional_to_json(const std::optional<UserError>& error);
nlohmann::ordered_json optional_to_json(const std::optional<UserMessage>& message);

}  // namespace vantrel::config
