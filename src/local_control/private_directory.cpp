/*
 * Makes a directory that only its owner can enter. It creates each missing path component with
 * owner-only rights, then checks that the final path is a directory owned by the effective user
 * and removes any group or other permission bits. The first failing step ends the call with the
 * system's text for it.
 */
#include "local_control/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.hpp"

namespace vantrel::local_control {

namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

std::string last_error_text() { return platform::error_text(std::error_code(errno, std::system_category())); }

// Components that already exist are left as they are. Only the final directory is checked and
// narrowed afterwards.
std::expected<void, std::string> make_missing_directories(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // For "/a/b" the loop tries "/", "/a" and "/a/b" in turn. EEXIST lets existing prefixes pass.
    if (::mkdir(partial.c_str(), kOwnerOnly) != 0 && errno != EEXIST) return std::unexpected(last_error_text());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& dir) {
  if (dir.empty()) return std::unexpected(std::string("目录为空"));
  if (auto made = make_missing_directories(dir); !made) return made;

  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::unexpected(last_error_text());
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(platform::error_text(std::make_error_code(std::errc::not_a_directory)));
  }
  if (info.st_uid != ::geteuid()) return std::unexpected(fmt::format("目录不属于当前用户：{}", dir.string()));
  const mode_t others = S_IRWXG | S_IRWXO;
  // The mask keeps the owner bits and the setuid, setgid and sticky bits. For example, 0755
  // becomes 0700. chmod runs only when some group or other bit is set.
  if ((info.st_mode & others) != 0 && ::chmod(dir.c_str(), info.st_mode & ~others & 07777) != 0) {
    return std::unexpected(last_error_text());
  }
  return {};
}

}  // namespace vantrel::local_control
