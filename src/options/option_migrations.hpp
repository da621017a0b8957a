#pragma once

#include "options/option_types.hpp"

namespace vantrel::options {

// Renames the keys of older configurations whose meaning was turned around: control.clipboard to
// clipboardOff, window.aspectLock to aspectLockOff, advanced.cleanup to cleanupOff. The new key is true
// when the old value was exactly false, else false. Nothing changes where the new key exists already.
// Returns whether anything changed.
bool rename_legacy_option_keys(OptionsJson& options);

// Moves input modes away from "uhid", which older versions chose by default: keyboard and mouse become
// "sdk", gamepad becomes "disabled". Only the exact text "uhid" changes.
void migrate_input_mode_defaults(OptionsJson& options);

// Whether the configuration's migration marks say the input-mode migration was applied and saved.
bool input_mode_migration_done(const OptionsJson& migrations);

}  // namespace vantrel::options
