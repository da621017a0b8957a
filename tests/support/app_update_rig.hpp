#pragma once

// The self-update's surroundings for tests: the official hosts on the loopback release server (HTTPS
// with the test CA), mirrors as configured proxies, the update slots, and a host record whose events
// are recorded. Header-only, so only the download tests need the download library.

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "self_update/app_update_check.hpp"
#include "self_update/app_update_download.hpp"
#include "self_update/app_update_state.hpp"
#include "support/loopback_release_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::testing {

inline constexpr const char* kAppFeedPath = "/repos/pelvar/Vantrel/releases/latest";

inline std::string sha256_hex_of(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

// One release asset of a feed; absent members stay out of the JSON.
struct FeedAsset {
  std::string name;
  std::optional<std::string> digest{};
  std::optional<std::string> browser_download_url{};
};

inline std::string app_feed(std::string_view tag, const std::vector<FeedAsset>& assets, bool draft = false,
                            bool prerelease = false) {
  nlohmann::ordered_json feed{{"tag_name", tag}, {"draft", draft}, {"prerelease", prerelease}};
  feed["assets"] = nlohmann::ordered_json::array();
  for (const auto& asset : assets) {
    nlohmann::ordered_json entry{{"name", asset.name}};
    if (asset.browser_download_url) entry["browser_download_url"] = *asset.browser_download_url;
    if (asset.digest) entry["digest"] = *asset.digest;
    feed["assets"].push_back(entry);
  }
  return feed.dump();
}

struct AppUpdateRig {
  LoopbackReleaseServer server;
  TempDir dir;
  state::Guarded<config::AppConfig> config{config::AppConfig{}};
  state::Guarded<download::ChannelMemory> memory;
  self_update::UpdateCandidateSlot update_check;
  self_update::KeptPackageSlot downloaded_update;
  self_update::UpdateDownloadSlot update_download;
  self_update::AppUpdateSlots slots{update_check, downloaded_update, update_download};
  download::ReleaseAccess access{config, memory, {server.https_base(), server.https_base()}, {}};
  self_update::AppUpdateHost host;
  std::filesystem::path app_data = dir / "data";

  AppUpdateRig() {
    using namespace std::chrono_literals;
    access.client.limits.connect = 1'500ms;
    access.client.limits.read = 1'500ms;
    access.client.ca_file = server.ca_file();
    config.with([](config::AppConfig& held) { held.channels.proxies.clear(); });
    std::filesystem::create_directories(app_data);
    host.running_version = "2.7.0";
    host.architecture = "x86_64";
    host.process_id = 4242;
    host.user_id = ::geteuid();
    host.program_file = [this]() -> std::expected<std::filesystem::path, std::string> { return dir / "bin" / "vantrel"; };
    host.app_data_dir = [this]() -> std::expected<std::filesystem::path, std::string> { return app_data; };
    host.now_ms = [] { return std::uint64_t{1'700'000'000'000}; };
    host.emit_event = [this](std::string_view name, const nlohmann::ordered_json& payload) {
      std::lock_guard lock(events_mutex_);
      events_.push_back({std::string(name), payload});
    };
  }

  void set_proxies(std::vector<std::string> proxies) {
    config.with([&](config::AppConfig& held) { held.channels.proxies = std::move(proxies); });
  }
  void serve_feed(std::string body) { server.serve(kAppFeedPath, std::move(body), "application/json"); }

  std::string official_feed_url() const { return server.https_base() + kAppFeedPath; }
  // Where the package of the tag and asset lies on the official host.
  std::string package_path(std::string_view tag, std::string_view asset) const {
    return fmt::format("/pelvar/Vantrel/releases/download/{}/{}", tag, asset);
  }
  std::string package_url(std::string_view tag, std::string_view asset) const {
    return server.https_base() + package_path(tag, asset);
  }
  // The path a mirror with the prefix path serves the official URL under.
  static std::string mirrored(std::string_view prefix_path, const std::string& url) {
    return LoopbackReleaseServer::mirror_path(prefix_path, url);
  }

  // A feed of one release offering `asset` with the digest of `package`, and the package on the official
  // host.
  void publish(std::string_view version, std::string_view asset, std::string_view package) {
    const std::string tag = fmt::format("v{}", version);
    serve_feed(app_feed(tag, {{std::string(asset), "sha256:" + sha256_hex_of(package)}}));
    server.serve(package_path(tag, asset), std::string(package));
  }

  std::expected<self_update::AppUpdateCheck, self_update::AppUpdateError> check() {
    return self_update::check_app_update(access, slots, host);
  }
  std::expected<self_update::AppUpdateOutcome, self_update::AppUpdateError> start() {
    return self_update::start_app_update(access, slots, host);
  }

  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };
  std::vector<Event> events() const {
    std::lock_guard lock(events_mutex_);
    return events_;
  }
  // The payloads of the progress events as compact JSON texts.
  std::vector<std::string> progress_texts() const {
    std::vector<std::string> texts;
    for (const auto& event : events()) {
      if (event.name == "app-update-progress") texts.push_back(event.payload.dump());
    }
    return texts;
  }

 private:
  mutable std::mutex events_mutex_;
  std::vector<Event> events_;
};

}  // namespace vantrel::testing
