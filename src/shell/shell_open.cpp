/*
 * Turns a target of one declared kind into a URI and hands it to the desktop's default handler
 * through GIO. shell_target_uri checks the target, using web_link_uri for http and https links and
 * path_uri for absolute paths checked on the file system. shell_open then launches the URI and
 * maps any GIO failure to a ShellOpenFailure. Every refusal and failure comes back as text built
 * by shell_open_error from a failure kind and a detail.
 */
#include "shell/shell_open.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/glib_ptr.hpp"

namespace vantrel::shell {
namespace {

std::unexpected<std::string> refused(ShellOpenFailure failure, std::string_view detail) {
  return std::unexpected(shell_open_error(failure, detail));
}

// Only web links leave the program through the browser; other schemes could start arbitrary handlers.
std::expected<std::string, std::string> web_link_uri(std::string_view target, std::string_view scheme) {
  if (scheme != "http" && scheme != "https") {
    return refused(ShellOpenFailure::Refused, fmt::format("不支持的链接类型 {}", scheme));
  }
  const std::string text(target);
  // GLib's parser lets white space and control characters through; no well-formed link has them.
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return refused(ShellOpenFailure::Refused, "链接格式无效");
  }
  GError* raw = nullptr;
  // With no flags the parse needs an absolute URI. Only the host is read from it, and the original
  // text is returned rather than a re-serialised form.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw);
  GErrorPtr error(raw);
  if (uri == nullptr) return refused(ShellOpenFailure::Refused, "链接格式无效");
  const char* host = g_uri_get_host(uri);
  const bool has_host = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  if (!has_host) return refused(ShellOpenFailure::Refused, "链接缺少主机名");
  return text;
}

std::expected<std::string, std::string> path_uri(ShellTarget kind, std::string_view target) {
  const std::filesystem::path path{std::string(target)};
  if (!path.is_absolute()) return refused(ShellOpenFailure::Refused, "不是绝对路径");
  std::error_code error;
  // The error_code overload does not throw. On failure the status reads as not found, so an
  // unreachable path is reported like a missing one.
  const auto status = std::filesystem::status(path, error);
  // A folder target must be a directory; a path target may be any existing entry, file or
  // directory.
  if (kind == ShellTarget::Folder) {
    if (!std::filesystem::is_directory(status)) return refused(ShellOpenFailure::PathNotFound, "");
  } else if (!std::filesystem::exists(status)) {
    return refused(ShellOpenFailure::NotFound, "");
  }
  GOwned<gchar> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return refused(ShellOpenFailure::Refused, "路径无法转换为链接");
  return std::string(uri.get());
}

// Only GIO-domain errors map to a specific kind; a null error or another domain gives Unknown.
ShellOpenFailure failure_of(const GError* error) {
  if (error == nullptr || error->domain != G_IO_ERROR) return ShellOpenFailure::Unknown;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return ShellOpenFailure::NotFound;
    case G_IO_ERROR_PERMISSION_DENIED: return ShellOpenFailure::AccessDenied;
    case G_IO_ERROR_NOT_SUPPORTED: return ShellOpenFailure::NoHandler;
    default: return ShellOpenFailure::Unknown;
  }
}

}  // namespace

std::string_view shell_open_reason(ShellOpenFailure failure) {
  switch (failure) {
    case ShellOpenFailure::NotFound: return "找不到指定的文件";
    case ShellOpenFailure::PathNotFound: return "找不到指定的路径";
    case ShellOpenFailure::AccessDenied: return "访问被拒绝";
    case ShellOpenFailure::NoHandler: return "没有与该目标关联的处理器";
    case ShellOpenFailure::Refused: return "目标不受支持";
    case ShellOpenFailure::Unknown: break;
  }
  return "未知原因";
}

std::string shell_open_error(ShellOpenFailure failure, std::string_view detail) {
  if (detail.empty()) return fmt::format("系统未能交给默认处理器（{}）", shell_open_reason(failure));
  return fmt::format("系统未能交给默认处理器（{}：{}）", shell_open_reason(failure), detail);
}

std::expected<std::string, std::string> shell_target_uri(ShellTarget kind, std::string_view target) {
  const std::string text(target);
  // A NUL byte would cut off the text GLib sees through c_str, so it is refused along with the
  // empty target.
  if (text.empty() || text.find('\0') != std::string::npos) return refused(ShellOpenFailure::Refused, "目标为空");
  // Interned and lower-cased by GLib; not to be freed.
  const char* scheme = g_uri_peek_scheme(text.c_str());
  switch (kind) {
    case ShellTarget::WebLink:
      if (scheme == nullptr) return refused(ShellOpenFailure::Refused, "不是网页链接");
      return web_link_uri(text, scheme);
    case ShellTarget::Path:
      if (scheme != nullptr) return refused(ShellOpenFailure::Refused, "不是本地路径");
      return path_uri(kind, text);
    case ShellTarget::Folder:
      // A folder target with a scheme reports PathNotFound with no detail, the same as a missing
      // folder.
      if (scheme != nullptr) return refused(ShellOpenFailure::PathNotFound, "");
      return path_uri(kind, text);
  }
  return refused(ShellOpenFailure::Refused, "");
}

std::expected<void, std::string> shell_open(ShellTarget kind, std::string_view target) {
  auto uri = shell_target_uri(kind, target);
  if (!uri) return std::unexpected(uri.error());
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &raw);
  GErrorPtr error(raw);
  if (launched) return {};
  // The failure kind comes from the GIO error through failure_of, and the detail from
  // gerror_message.
  return refused(failure_of(error.get()), gerror_message(error.get(), ""));
}

std::expected<void, std::string> shell_explore_path(const std::filesystem::path& path) {
  return shell_open(ShellTarget::Folder, path_to_lossy_text(path));
}

std::expected<void, std::string> shell_open_str(std::string_view text) {
  return shell_open(ShellTarget::WebLink, text);
}

std::expected<void, std::string> shell_open_path(const std::filesystem::path& path) {
  return shell_open(ShellTarget::Path, path_to_lossy_text(path));
}

std::string path_to_lossy_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  GOwned<gchar> valid(g_utf8_make_valid(native.data(), static_cast<gssize>(native.size())));
  return std::string(valid.get());
}

}  // namespace vantrel::shell
