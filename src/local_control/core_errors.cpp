/*
 * Maps the code of a UserError from the device and session services to the kind the API reports,
 * by a linear scan of a fixed table. Several codes share one kind, and any code not in the table
 * becomes InternalError.
 */
#include "local_control/core_errors.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "config/logger.hpp"

namespace vantrel::local_control {

namespace {

constexpr std::array<std::pair<std::string_view, ApiErrorKind>, 10> kKindsByCode = {{
    {"device.notFound", ApiErrorKind::DeviceNotFound},
    {"session.deviceNotFound", ApiErrorKind::DeviceNotFound},
    {"session.deviceOffline", ApiErrorKind::DeviceUnavailable},
    {"session.connectionUnknown", ApiErrorKind::DeviceUnavailable},
    {"session.alreadyRunning", ApiErrorKind::OperationConflict},
    {"session.startInProgress", ApiErrorKind::OperationConflict},
    {"session.environmentNotReady", ApiErrorKind::OperationFailed},
    {"session.linkFailed", ApiErrorKind::OperationFailed},
    {"session.startFailed", ApiErrorKind::OperationFailed},
    {"session.stopFailed", ApiErrorKind::OperationFailed},
}};

}  // namespace

ApiErrorKind classify_core_error(const config::UserError& error) {
  if (error.detail) {
    config::log_warn("local-control", fmt::format("设备操作失败（{}）：{}", error.code, *error.detail));
  }
  // The match is exact and case-sensitive; for example "session.startInProgress" yields
  // OperationConflict.
  for (const auto& [code, kind] : kKindsByCode) {
    if (code == error.code) return kind;
  }
  return ApiErrorKind::InternalError;
}

}  // namespace vantrel::local_control
