#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace vantrel::platform {

// The folder an environment variable names, when it is set to an absolute path; the XDG variables and
// HOME count only then.
std::optional<std::filesystem::path> absolute_dir_of(const std::optional<std::string>& variable);

// The XDG_VIDEOS_DIR entry of a user-dirs.dirs text: the last one that names "$HOME", a path below
// "$HOME/" or an absolute path, quoted or not; nullopt when there is none, or when it needs a home that
// is unset or relative.
std::optional<std::filesystem::path> videos_dir_from_user_dirs(std::string_view text,
                                                               const std::optional<std::string>& home);

// The user's videos folder: the XDG_VIDEOS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else
// $HOME/.config/user-dirs.dirs), else $HOME/Videos. nullopt without an absolute home to fall back on.
// The folder need not exist.
std::optional<std::filesystem::path> user_videos_dir(const Environment& env);

}  // namespace vantrel::platform
