#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::shell {

// Where events for the interface go. The page's listeners get the payload as JSON data.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Any thread; returns at once. An event with no page to receive it is dropped.
  virtual void emit(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace vantrel::shell
