#include "session/open_app_records.hpp"

#include <fmt/format.h>

namespace vantrel::session {
namespace {

std::expected<std::string, std::string> required_text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!found->is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
  return found->get<std::string>();
}

std::expected<std::vector<std::string>, std::string> required_texts(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  const auto wrong_type = [&] {
    return std::unexpected(fmt::format("invalid type for `{}`, expected a sequence of strings", key));
  };
  if (!found->is_array()) return wrong_type();
  std::vector<std::string> texts;
  texts.reserve(found->size());
  for (const auto& element : *found) {
    if (!element.is_string()) return wrong_type();
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace

std::expected<OpenAppRequest, std::string> read_open_app_request(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(std::string("invalid type, expected an object"));
  auto device_id = required_text(value, "deviceId");
  if (!device_id) return std::unexpected(device_id.error());
  auto package = required_text(value, "packageName");
  if (!package) return std::unexpected(package.error());
  auto mode = required_text(value, "mode");
  if (!mode) return std::unexpected(mode.error());
  auto args = required_texts(value, "args");
  if (!args) return std::unexpected(args.error());
  return OpenAppRequest{std::move(*device_id), std::move(*package), std::move(*mode), std::move(*args)};
}

void to_json(nlohmann::ordered_json& out, const OpenAppResult& result) {
  out = nlohmann::ordered_json::object();
  out["startedWindow"] = result.startedWindow;
  out["sessions"] = nlohmann::ordered_json::array();
  for (const SessionInfo& info : result.sessions) out["sessions"].push_back(info);
  out["warning"] = config::optional_to_json(result.warning);
  out["notice"] = config::optional_to_json(result.notice);
}

}  // namespace vantrel::session
