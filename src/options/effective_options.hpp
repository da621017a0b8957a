#pragma once

#include <string_view>

#include "options/option_types.hpp"

namespace vantrel::options {

struct EffectiveOptions {
  OptionsJson options;
  OptionRefs override_refs;  // every key the device's enabled override sets
  OptionRefs invalid_refs;   // options of `options` whose values break their rule
};

// A device's options: the built-in defaults (with `record_path` as the built-in recording file), then
// the configured `defaults`, then the `values` of the device's entry in `overrides` when its `enabled`
// is exactly true. Each layer gets the legacy renames, and the input-mode migration unless `migrations`
// marks it done. Works on copies: the configuration's values stay as they are, and the migration mark
// is not set.
EffectiveOptions effective_device_options(const OptionsJson& defaults, const OptionsJson& overrides,
                                          const OptionsJson& migrations, std::string_view device_id,
                                          std::string_view record_path);

}  // namespace vantrel::options
