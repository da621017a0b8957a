/*
 * Builds a device's effective options by laying upgraded copies of the configured defaults and of
 * the device's enabled override over the built-in defaults. It then notes which keys the override
 * set and which merged values break their rule. Each layer is upgraded on its own before merging,
 * so the renames apply to it whatever the other layers hold.
 */
#include "options/effective_options.hpp"

#include <utility>

#include "options/option_layers.hpp"
#include "options/option_migrations.hpp"
#include "options/option_table.hpp"
#include "options/option_validity.hpp"

namespace vantrel::options {
namespace {

// A layer that is not an object becomes an empty one, so the renames and the migration always get
// an object to work on.
OptionsJson upgraded_layer(const OptionsJson& layer, bool migrate_input_modes) {
  OptionsJson copy = layer.is_object() ? layer : OptionsJson::object();
  rename_legacy_option_keys(copy);
  if (migrate_input_modes) migrate_input_mode_defaults(copy);
  return copy;
}

// The device's override values when its entry is enabled; null otherwise.
const OptionsJson* enabled_override_values(const OptionsJson& overrides, std::string_view device_id) {
  if (!overrides.is_object()) return nullptr;
  const auto entry = overrides.find(device_id);
  if (entry == overrides.end() || !entry->is_object()) return nullptr;
  const auto enabled = entry->find("enabled");
  // Only a JSON boolean true enables the entry; the text "true" or the number 1 does not.
  if (enabled == entry->end() || !enabled->is_boolean() || !enabled->get<bool>()) return nullptr;
  const auto values = entry->find("values");
  return values == entry->end() ? nullptr : &*values;
}

// Takes keys from object groups only, whether or not the option table knows them.
OptionRefs keys_set_by(const OptionsJson& layer) {
  OptionRefs refs;
  for (const auto& [group, keys] : layer.items()) {
    if (!keys.is_object()) continue;
    for (const auto& [key, value] : keys.items()) refs.insert(option_ref(group, key));
  }
  return refs;
}

}  // namespace

EffectiveOptions effective_device_options(const OptionsJson& defaults, const OptionsJson& overrides,
                                          const OptionsJson& migrations, std::string_view device_id,
                                          std::string_view record_path) {
  const bool migrate_input_modes = !input_mode_migration_done(migrations);
  EffectiveOptions effective;
  effective.options = merge_option_layer(builtin_option_defaults(record_path), upgraded_layer(defaults, migrate_input_modes));
  if (const OptionsJson* values = enabled_override_values(overrides, device_id)) {
    const OptionsJson layer = upgraded_layer(*values, migrate_input_modes);
    // Taken from the upgraded layer, so an old key such as clipboard is recorded under its new
    // name.
    effective.override_refs = keys_set_by(layer);
    effective.options = merge_option_layer(std::move(effective.options), layer);
  }
  // Checked after merging, so only values that take effect are reported; an invalid default hidden
  // by a valid override is not.
  effective.invalid_refs = find_invalid_option_refs(effective.options);
  return effective;
}

}  // namespace vantrel::options
