#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::shell {

// What a target is taken as. Each opener takes one kind only, so a web link can never start a program
// file and a path can never become a link to some other handler.
enum class ShellTarget {
  WebLink,  // an absolute http or https URL with a host
  Path,     // an existing file or folder, by its absolute path
  Folder,   // an existing folder, by its absolute path, for the file manager
};

enum class ShellOpenFailure { NotFound, PathNotFound, AccessDenied, NoHandler, Refused, Unknown };

std::string_view shell_open_reason(ShellOpenFailure failure);
// "系统未能交给默认处理器（{reason}：{detail}）", or without the detail when it is empty.
std::string shell_open_error(ShellOpenFailure failure, std::string_view detail);

// The URI handed to the desktop for a target of that kind, or the error text when the target is refused.
// Paths are looked at on the file system; nothing is launched.
std::expected<std::string, std::string> shell_target_uri(ShellTarget kind, std::string_view target);

// Hands the target to the desktop's default handler through GIO (no shell, no command line).
// Blocks until the handler has been started; any thread.
std::expected<void, std::string> shell_open(ShellTarget kind, std::string_view target);

// The runtime and log directories in the file manager.
std::expected<void, std::string> shell_explore_path(const std::filesystem::path& path);
// Web links (http and https only) in the default browser.
std::expected<void, std::string> shell_open_str(std::string_view text);
// A file or folder (a downloaded package) with its registered handler.
std::expected<void, std::string> shell_open_path(const std::filesystem::path& path);

// A path as text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_lossy_text(const std::filesystem::path& path);

}  // namespace vantrel::shell
