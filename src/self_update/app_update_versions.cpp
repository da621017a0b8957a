/*
 * Compares versions for the update commands and turns an outcome that cannot be compared into a
 * check error with one shared message.
 */
#include "self_update/app_update_versions.hpp"

#include <fmt/format.h>

#include "download/update_check.hpp"
#include "runtime/version_compat.hpp"

namespace vantrel::self_update {
namespace {

constexpr std::string_view kNotComparable = "无法比较当前版本与最新版本";

}  // namespace

std::expected<std::string, AppUpdateError> app_update_state(std::string_view current, std::string_view latest) {
  auto state = download::comparable_update_state(current, latest);
  if (!state) return std::unexpected(update_error_check(std::string(kNotComparable)));
  return std::move(*state);
}

std::optional<AppUpdateError> refuse_unless_newer(std::string_view current, std::string_view offered) {
  // Only an offered version above the running one passes; equal or lower is refused with both
  // versions named, such as offered 1.2.0 against running 1.2.0.
  switch (runtime::compare_versions(current, offered)) {
    case runtime::VersionOrder::Less:
      return std::nullopt;
    case runtime::VersionOrder::Equal:
    case runtime::VersionOrder::Greater:
      return update_error_check(fmt::format("v{} 不比当前运行的 v{} 新，不能用于更新", offered, current));
    // Unknown leaves the switch and shares the final return with any value the switch does not
    // list.
    case runtime::VersionOrder::Unknown:
      break;
  }
  return update_error_check(std::string(kNotComparable));
}

}  // namespace vantrel::self_update
