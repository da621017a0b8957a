#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::options {

// Options objects keep their keys in order, so the built-in defaults read in the order of their table
// and keys that a layer adds come after the ones it changes.
using OptionsJson = nlohmann::ordered_json;

// Option references such as "video.bitrate" (group, ".", key).
using OptionRefs = std::set<std::string, std::less<>>;

inline std::string option_ref(std::string_view group, std::string_view key) {
  std::string ref;
  ref.reserve(group.size() + 1 + key.size());
  ref.append(group).append(".").append(key);
  return ref;
}

}  // namespace vantrel::options
