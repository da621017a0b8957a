#pragma once

// A runtime install rig whose official hosts are a loopback HTTPS release server with a test CA, with
// helpers to publish the pinned release's archive and checksum lists there and through mirrors.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "download/release_endpoints.hpp"
#include "download/runtime_target.hpp"
#include "download/sha256_file.hpp"
#include "support/loopback_release_server.hpp"
#include "support/runtime_install_rig.hpp"

namespace vantrel::testing {

class RuntimeReleaseRig : public RuntimeInstallRig {
 public:
  RuntimeReleaseRig() {
    context.endpoints = {server.https_base(), server.https_base()};
    context.client.ca_file = server.ca_file();
    context.client.limits.connect = std::chrono::milliseconds(1'500);
    context.client.limits.read = std::chrono::seconds(120);
  }

  LoopbackReleaseServer server;

  // The pinned version's asset and its official URL and path.
  std::string asset() const { return download::runtime_asset_url(context.endpoints, context.platform)->asset; }
  std::string archive_url() const { return download::runtime_asset_url(context.endpoints, context.platform)->url; }
  std::string archive_path() const { return archive_url().substr(server.https_base().size()); }
  std::string checksum_path(std::string_view file) const {
    const std::string path = archive_path();
    return path.substr(0, path.rfind('/') + 1) + std::string(file);
  }
  // The path a mirror prefix "{http base}{prefix}" requests for an official URL.
  std::string mirrored(std::string_view prefix, const std::string& url) const {
    return LoopbackReleaseServer::mirror_path(prefix, url);
  }
  std::string mirror(std::string_view prefix) const { return server.http_base() + std::string(prefix); }
  void set_proxies(std::vector<std::string> proxies) {
    config.with([&](config::AppConfig& held) { held.channels.proxies = std::move(proxies); });
  }

  // A runtime archive of the platform's kind, as bytes.
  std::string runtime_archive(const std::string& program = "new") {
    const auto file = base / "built-archive";
    write_archive(file, archive_kind(), runtime_items("scrcpy-linux-x86_64-v5.0.1", program));
    return read_file_bytes(file);
  }
  static std::string sha256_of(const std::string& bytes) {
    TempDir dir;
    write_file_bytes(dir / "bytes", bytes);
    return *download::sha256_file_hex(dir / "bytes");
  }
  std::string checksum_line(const std::string& bytes) const { return sha256_of(bytes) + "  " + asset() + "\n"; }

  // The archive and a matching "SHA256SUMS.txt" on the official host.
  std::string publish_verified(Route archive_route = {}) {
    if (archive_route.body.empty()) archive_route.body = runtime_archive();
    server.route(archive_path(), archive_route);
    server.serve(checksum_path("SHA256SUMS.txt"), checksum_line(archive_route.body), "text/plain");
    return archive_route.body;
  }
};

// Polls until the condition holds or the limit passes; gives the last answer.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vantrel::testing
