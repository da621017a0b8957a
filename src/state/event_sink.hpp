#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::state {

// Where the core's events for the interface go: a name and a JSON payload, which the page's listeners
// get as data. The shell implements it; tests record what reaches it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Any thread; never blocks the caller. An event with no page to receive it is dropped.
  virtual void emit(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace vantrel::state
