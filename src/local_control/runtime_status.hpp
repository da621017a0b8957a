#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::local_control {

enum class RuntimeStatusKind { Disabled, Starting, Running, Error };

std::string_view runtime_status_word(RuntimeStatusKind kind);

// The service's state as the interface sees it.
struct RuntimeStatus {
  RuntimeStatusKind status = RuntimeStatusKind::Disabled;
  std::optional<std::string> message;     // only with Error
  std::optional<std::string> baseUrl;     // only with Running
  std::optional<std::string> apiDocsUrl;  // only with Running

  bool operator==(const RuntimeStatus&) const = default;
};

// Keys status, message, baseUrl, apiDocsUrl in that order; absent values are left out, never null.
nlohmann::ordered_json serialize_runtime_status(const RuntimeStatus& status);

}  // namespace vantrel::local_control
