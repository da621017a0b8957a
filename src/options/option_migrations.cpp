/*
 * Upgrades older option objects in place from two fixed tables: one renames switches whose meaning
 * was inverted, the other replaces the "uhid" input modes. Both skip anything that is not an
 * object and touch only the listed groups and keys. The mark check tells callers whether the
 * input-mode step is still due.
 */
#include "options/option_migrations.hpp"

#include <array>
#include <string_view>

namespace vantrel::options {
namespace {

struct LegacyRename {
  std::string_view group;
  std::string_view old_key;
  std::string_view new_key;
};

constexpr std::array<LegacyRename, 3> kLegacyRenames = {{
    {"control", "clipboard", "clipboardOff"},
    {"window", "aspectLock", "aspectLockOff"},
    {"advanced", "cleanup", "cleanupOff"},
}};

struct InputModeMove {
  std::string_view key;
  std::string_view replacement;
};

constexpr std::array<InputModeMove, 3> kInputModeMoves = {{
    {"keyboard", "sdk"},
    {"mouse", "sdk"},
    {"gamepad", "disabled"},
}};

}  // namespace

bool rename_legacy_option_keys(OptionsJson& options) {
  if (!options.is_object()) return false;
  bool changed = false;
  for (const auto& rename : kLegacyRenames) {
    const auto group_it = options.find(rename.group);
    if (group_it == options.end() || !group_it->is_object()) continue;
    auto& group = *group_it;
    const auto old_it = group.find(rename.old_key);
    // An existing new key wins, and the old key is then left as it is.
    if (old_it == group.end() || group.contains(rename.new_key)) continue;
    // Any old value other than boolean false, such as true, "false" or null, gives false.
    const bool was_exactly_false = old_it->is_boolean() && !old_it->get<bool>();
    group.erase(old_it);
    group[std::string(rename.new_key)] = was_exactly_false;
    changed = true;
  }
  return changed;
}

void migrate_input_mode_defaults(OptionsJson& options) {
  if (!options.is_object()) return;
  const auto control_it = options.find("control");
  // Without an object "control" group there is nothing to move.
  if (control_it == options.end() || !control_it->is_object()) return;
  for (const auto& move : kInputModeMoves) {
    const auto value_it = control_it->find(move.key);
    if (value_it != control_it->end() && value_it->is_string() && value_it->get_ref<const std::string&>() == "uhid") {
      *value_it = std::string(move.replacement);
    }
  }
}

bool input_mode_migration_done(const OptionsJson& migrations) {
  if (!migrations.is_object()) return false;
  const auto mark = migrations.find("inputModeDefaults");
  // The mark must be boolean true; any other value leaves the migration due.
  return mark != migrations.end() && mark->is_boolean() && mark->get<bool>();
}

}  // namespace vantrel::options
