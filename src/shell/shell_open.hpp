#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::shell {

enum class ShellVerb { Open, Explore };

// Why the desktop could not take a target; each has the reason text that the error message carries.
enum class ShellOpenFailure { NotFound, PathNotFound, AccessDenied, NoHandler, Refused, Unknown };

std::string_view shell_open_reason(ShellOpenFailure failure);
// "系统未能交给默认处理器（{reason}：{detail}）", or without the detail when it is empty.
std::string shell_open_error(ShellOpenFailure failure, std::string_view detail);

// The URI handed to the desktop for a verb and a target, or the error text when the target is refused:
// open takes an absolute http or https URL with a host, or an existing absolute path; explore takes an
// existing absolute directory. Paths are looked at on the file system; nothing is launched.
std::expected<std::string, std::string> shell_target_uri(ShellVerb verb, std::string_view target);

// Hands the target to the desktop's default handler through GIO (no shell, no command line).
// Blocks until the handler has been started; any thread.
std::expected<void, std::string> shell_open(ShellVerb verb, std::string_view target);

// The runtime and log directories in the file manager.
std::expected<void, std::string> shell_explore_path(const std::filesystem::path& path);
// Web links in the default browser.
std::expected<void, std::string> shell_open_str(std::string_view text);
// A downloaded package with its registered handler.
std::expected<void, std::string> shell_open_path(const std::filesystem::path& path);

// A path as text; bytes that are not valid UTF-8 become U+FFFD.
std::string path_to_lossy_text(const std::filesystem::path& path);

}  // namespace vantrel::shell
