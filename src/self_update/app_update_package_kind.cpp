/*
 * Decides from the APPIMAGE variable and the file it names whether this Linux build updates as an
 * AppImage or as a Debian package.
 */
#include "self_update/app_update_package_kind.hpp"

#include <sys/stat.h>

namespace vantrel::self_update {

PackageKind linux_package_kind(const std::optional<std::string>& appimage, uid_t user) {
  if (!appimage || appimage->empty()) return PackageKind::Deb;
  struct stat facts {};
  // lstat reports a link itself, so a link named by APPIMAGE fails S_ISREG below.
  if (::lstat(appimage->c_str(), &facts) != 0) return PackageKind::Deb;
  if (!S_ISREG(facts.st_mode) || facts.st_uid != user) return PackageKind::Deb;
  return PackageKind::AppImage;
}

}  // namespace vantrel::self_update
