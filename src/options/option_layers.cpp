#include "options/option_layers.hpp"

#include <utility>

namespace vantrel::options {

OptionsJson merge_option_layer(OptionsJson base, const OptionsJson& layer) {
  OptionsJson merged = std::move(base);
  if (!layer.is_object()) return merged;
  for (const auto& [group, layer_group] : layer.items()) {
    if (!layer_group.is_object()) continue;
    // Only a base that is an options object can take groups; anything else starts out empty.
    if (!merged.is_object()) merged = OptionsJson::object();
    auto& merged_group = merged[group];
    if (!merged_group.is_object()) merged_group = OptionsJson::object();
    for (const auto& [key, value] : layer_group.items()) merged_group[key] = value;
  }
  return merged;
}

}  // namespace vantrel::options
