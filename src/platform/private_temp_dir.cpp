/*
 * Creates or accepts a per-user directory under a temp root. lstat then checks that it is a
 * directory, owned by uid, with no group or other permission bits. A second function looks up the
 * system temp directory without throwing.
 */
#include "platform/private_temp_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.hpp"

namespace vantrel::platform {

std::expected<std::filesystem::path, std::string> private_temp_dir(const std::filesystem::path& temp_root,
                                                                   uid_t uid) {
  const auto dir = temp_root / fmt::format("vantrel-{}", uid);
  // EEXIST is not an error here: an existing entry goes on to the checks below, which decide
  // whether it is accepted. The umask can only narrow the 0700 mode.
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return std::unexpected(fmt::format("{}：{}", dir.string(), error_text(errno)));
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(fmt::format("{}：{}", dir.string(), error_text(errno)));
  // lstat shows a symlink as a non-directory, so a link is refused. A mode of 0750 is refused too,
  // because group bits are set.
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected(fmt::format("{}：不是当前用户独占的目录", dir.string()));
  }
  return dir;
}

std::expected<std::filesystem::path, std::string> system_temp_dir() {
  std::error_code error;
  auto dir = std::filesystem::temp_directory_path(error);
  // The error_code overload of temp_directory_path turns a missing or unusable directory into text
  // instead of an exception.
  if (error) return std::unexpected(error_text(error));
  return dir;
}

}  // namespace vantrel::platform
