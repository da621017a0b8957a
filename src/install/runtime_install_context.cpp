/*
 * Gives the install code two things: the runtime directory to work on, and a way to report
 * progress. The configured directory text is read under the config guard and then resolved against
 * the application-data directory. If the application-data directory cannot be found, its error is
 * passed back as it is.
 */
#include "install/runtime_install_context.hpp"

namespace vantrel::install {
namespace {

std::optional<std::string> configured_scrcpy_dir(RuntimeInstallContext& context) {
  return context.config.with([](const config::AppConfig& config) { return config.scrcpyDir; });
}

}  // namespace

std::expected<std::filesystem::path, std::string> current_scrcpy_dir(RuntimeInstallContext& context) {
  auto app_data = context.app_data_dir();
  if (!app_data) return std::unexpected(app_data.error());
  return runtime::resolve_scrcpy_dir(*app_data, configured_scrcpy_dir(context));
}

std::optional<std::filesystem::path> custom_scrcpy_dir(RuntimeInstallContext& context) {
  return runtime::custom_scrcpy_dir(context.config);
}

void emit_install_progress(const RuntimeInstallContext& context, const InstallProgress& progress) {
  // With no emitter set, progress reports are dropped without notice.
  if (context.emit) context.emit(kInstallProgressEvent, nlohmann::ordered_json(progress));
}

}  // namespace vantrel::install
