/*
 * Serializes progress events with all eleven keys in a fixed order, turning each absent optional
 * into null, and builds a fresh event whose percentage is capped at 100.
 */
#include "install/install_progress.hpp"

#include <algorithm>

namespace vantrel::install {
namespace {

// Gives an optional's JSON value or null, so a key is written even when the event lacks it.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const InstallProgress& progress) {
  out = nlohmann::ordered_json::object();
  out["phase"] = progress.phase;
  out["percent"] = progress.percent;
  out["attempt"] = progress.attempt;
  out["attemptTotal"] = progress.attemptTotal;
  out["asset"] = or_null(progress.asset);
  out["done"] = or_null(progress.done);
  out["total"] = or_null(progress.total);
  out["version"] = or_null(progress.version);
  out["channelView"] = download::channel_view_json(progress.channelView);
  out["attemptChannelView"] = download::channel_view_json(progress.attemptChannelView);
  out["replaceStoppingAdb"] = or_null(progress.replaceStoppingAdb);
}

InstallProgress new_install_progress(std::string_view phase, unsigned percent,
                                     std::optional<download::ChannelView> channel) {
  InstallProgress progress;
  progress.phase = std::string(phase);
  // Clamping before the narrowing cast keeps the value in range; without it, 300 cast to uint8_t
  // would wrap to 44.
  progress.percent = static_cast<std::uint8_t>(std::min(percent, 100u));
  progress.channelView = std::move(channel);
  return progress;
}

// Only the asset is set here; done, total and version stay null.
void set_progress_detail(InstallProgress& progress, std::string asset) { progress.asset = std::move(asset); }

}  // namespace vantrel::install
