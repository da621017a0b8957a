#include "config/config_writer.hpp"

#include <utility>

#include <fmt/format.h>

#include "config/device_list.hpp"
#include "config/logger.hpp"

namespace vantrel::config {
namespace {

UserError not_saved(std::string_view cause) {
  log_error("config", fmt::format("写入配置失败：{}", cause));
  return config_save_failed(cause);
}

}  // namespace

ConfigWriter::ConfigWriter(state::Guarded<AppConfig>& shared, ConfigPathSource path, KnownConfigFile known)
    : shared_(shared), path_(std::move(path)), known_(std::move(known)) {}

std::expected<AppConfig, UserError> ConfigWriter::update_config_file(const ConfigChange& change) {
  const auto path = path_ ? path_() : std::expected<std::filesystem::path, std::string>(std::unexpect, "unknown path");
  if (!path) return std::unexpected(not_saved(path.error()));

  std::lock_guard writing(writing_);
  const AppConfig base = clone_config(shared_.copy());
  AppConfig copy = clone_config(base);
  if (auto changed = change(copy); !changed) return std::unexpected(std::move(changed.error()));
  apply_revision_rule(base, copy);
  // The file the start could not read is the user's until this first write has kept it, however it
  // reads by now: repaired by hand meanwhile, it still holds their devices.
  const KeepOriginal keep = holds_unreadable_file() ? KeepOriginal::Always : KeepOriginal::IfUnloadable;
  auto written = write_config_file(*path, copy, &known_, keep, &kept_);
  read_failure_.with([&](std::optional<ConfigReadFailure>& failure) {
    if (!failure || failure->replaced) return;
    // Named as soon as it is made, even by a write that then failed: the user's file may be there only.
    if (kept_) failure->kept_as = kept_->copy;
    if (!written) return;
    // No file was there any more (removed by hand) and none was kept before: nothing of the user's is
    // left to point to.
    if (!failure->kept_as) {
      failure.reset();
      return;
    }
    failure->replaced = true;
  });
  if (!written) return std::unexpected(not_saved(written.error()));
  shared_.with([&](AppConfig& current) {
    const std::optional<WindowGeometry> recorded = current.window;
    current = copy;
    // Only the recorder changes the window geometry, and never through a writer.
    if (recorded != base.window) current.window = recorded;
  });
  return copy;
}

std::expected<AppConfig, UserError> ConfigWriter::save_config_file() {
  return update_config_file([](AppConfig&) -> ChangeOutcome { return {}; });
}

void ConfigWriter::hold_unreadable_file(ConfigReadFailure failure) { read_failure_.put(std::move(failure)); }

std::optional<ConfigReadFailure> ConfigWriter::read_failure() { return read_failure_.copy(); }

bool ConfigWriter::holds_unreadable_file() {
  return read_failure_.with([](const std::optional<ConfigReadFailure>& failure) {
    return failure.has_value() && !failure->replaced;
  });
}

}  // namespace vantrel::config
