/*
 * Checks WirelessScanCancel, which keeps the set of searches running now. start() adds a Request
 * to that set, cancel_running() flags every Request in the set, and a Request leaves the set when
 * it is destroyed. A flag, once set, stays set, and a Request started after a cancel is not
 * flagged by that cancel.
 */
#include "device/wireless_scan_cancel.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace vantrel::device {
namespace {

TEST(WirelessScanCancel, ACancelEndsEverySearchRunningThenAndNoneStartedAfter) {
  WirelessScanCancel cancel;
  auto scan = cancel.start();
  auto port_search = cancel.start();
  cancel.cancel_running();
  auto next_scan = cancel.start();

  EXPECT_TRUE(scan.cancelled());
  EXPECT_TRUE(port_search.cancelled());
  EXPECT_FALSE(next_scan.cancelled()) << "a search started after the cancel runs on";
  EXPECT_TRUE(scan.cancelled()) << "starting another search never clears one already cancelled";

  cancel.cancel_running();
  EXPECT_TRUE(next_scan.cancelled());
}

TEST(WirelessScanCancel, ACancelWhileNoSearchRunsIsForgotten) {
  WirelessScanCancel cancel;
  {
    // This request is destroyed at the end of its block, so the set is empty when the cancel
    // comes.
    auto ended = cancel.start();
  }
  cancel.cancel_running();
  EXPECT_FALSE(cancel.start().cancelled());
}

TEST(WirelessScanCancel, AMovedRequestKeepsItsFlagAndLeavesTheSetOnce) {
  WirelessScanCancel cancel;
  std::optional<WirelessScanCancel::Request> held;
  {
    auto request = cancel.start();
    // The moved-into request takes over the place in the set; the moved-from one is destroyed when
    // the block ends.
    held.emplace(std::move(request));
  }
  cancel.cancel_running();
  EXPECT_TRUE(held->cancelled()) << "the moved-from request's end must not take the search out of the set";
  // Destroying the held request takes it out of the set, so the next cancel touches nothing and a
  // new search starts unflagged.
  held.reset();
  cancel.cancel_running();
  EXPECT_FALSE(cancel.start().cancelled());
}

}  // namespace
}  // namespace vantrel::device
