/*
 * Runs scan_wireless and scan_pairing_targets against a real adb server started in a temporary
 * home. That server refuses the mDNS listing request, and both scans must report the refusal. The
 * wireless scan returns no devices and a wireless.mdnsFailed error; the pairing target scan
 * returns an error. Both errors carry the server's refusal text as detail.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "device/wireless_scan.hpp"
#include "support/real_adb_server.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::device {
namespace {

using namespace std::chrono_literals;

// Debian's adb server predates mDNS listing and refuses the request; the scans must report that, not hang.
TEST(WirelessScanRealAdb, ServerWithoutMdnsSupportGivesTheMdnsFailure) {
  testing::TempDir dir;
  testing::RealAdbServer server(dir / "home");
  AdbServerAccess access;
  access.env = server.env();
  MdnsPolling polling;
  // A 300ms window bounds how long either scan polls.
  polling.window = 300ms;
  state::Guarded<config::AppConfig> config;
  WirelessScanCancel cancel;

  // The config is default-built, so the scan has no known devices to match.
  const WirelessScan scan = scan_wireless(access, config, cancel, polling);
  EXPECT_TRUE(scan.devices.empty());
  ASSERT_TRUE(scan.mdnsError.has_value());
  EXPECT_EQ(scan.mdnsError->code, "wireless.mdnsFailed");
  EXPECT_EQ(scan.mdnsError->detail, "adb 服务端拒绝了请求：unknown host service");

  const auto targets = scan_pairing_targets(access, cancel, polling);
  ASSERT_FALSE(targets.has_value());
  EXPECT_EQ(targets.error().detail, "adb 服务端拒绝了请求：unknown host service");
}

}  // namespace
}  // namespace vantrel::device
