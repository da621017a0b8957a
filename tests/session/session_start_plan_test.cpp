/*
 * Table test of plan_session_start, which decides from SessionStartFacts whether a start may go
 * on. Each case gives the device and its status (none when not configured). It also gives the
 * running session's connection id, whether a second window is allowed, and an optional fresh
 * listing. The result is either the connection id with a relink flag or a refusal code. The cases
 * fix the order of checks: a missing connection id first, then a running session, then the status.
 */
#include "session/session_start_plan.hpp"

#include <gtest/gtest.h>

namespace vantrel::session {
namespace {

using device::DeviceStatus;
using Listing = std::expected<std::set<std::string>, std::string>;

config::Device usb(std::string serial) {
  return config::Device{"dev-u", "Phone", "usb", std::move(serial), "", 0, std::nullopt};
}

config::Device wifi(std::string ip, std::uint16_t port) {
  return config::Device{"dev-w", "Tablet", "wifi", "", std::move(ip), port, std::nullopt};
}

struct PlanCase {
  const char* name;
  SessionStartFacts facts;
  std::expected<SessionStartPlan, std::string> expected;  // the plan, or the refusal's code
};

// By default there is no running session, no second window and no listing.
SessionStartFacts facts(config::Device device, std::optional<DeviceStatus> status,
                        std::optional<std::string> running = std::nullopt, bool allow_second = false,
                        std::optional<Listing> online = std::nullopt) {
  return SessionStartFacts{std::move(device), status, std::move(running), allow_second, std::move(online)};
}

std::expected<SessionStartPlan, std::string> go(std::string connection_id, bool relink = false) {
  return SessionStartPlan{std::move(connection_id), relink};
}

std::expected<SessionStartPlan, std::string> refused(std::string code) { return std::unexpected(std::move(code)); }

TEST(SessionStartPlan, ChecksInOrderAndChoosesTheConnectionAndTheRelink) {
  // A listing is either the set of connection ids adb reported or an error text.
  const Listing listed_usb = std::set<std::string>{"R58M"};
  const Listing listed_wifi = std::set<std::string>{"192.168.1.9:5555"};
  const Listing listed_nothing = std::set<std::string>{};
  const Listing failed = std::unexpected(std::string("cannot connect to daemon"));
  const PlanCase cases[] = {
      {"idle usb device listed", facts(usb("R58M"), DeviceStatus::Idle, {}, false, listed_usb), go("R58M")},
      {"idle usb device no longer listed goes on", facts(usb("R58M"), DeviceStatus::Idle, {}, false, listed_nothing),
       go("R58M")},
      {"idle wifi device listed", facts(wifi("192.168.1.9", 5555), DeviceStatus::Idle, {}, false, listed_wifi),
       go("192.168.1.9:5555")},
      {"idle wifi device no longer listed is linked again",
       facts(wifi("192.168.1.9", 5555), DeviceStatus::Idle, {}, false, listed_usb), go("192.168.1.9:5555", true)},
      {"idle wifi device with a failed listing keeps the interface's word",
       facts(wifi("192.168.1.9", 5555), DeviceStatus::Idle, {}, false, failed), go("192.168.1.9:5555")},
      {"idle wifi device without a listing", facts(wifi("192.168.1.9", 5555), DeviceStatus::Idle),
       go("192.168.1.9:5555")},
      {"offline wifi device is linked again", facts(wifi("tablet.local", 5555), DeviceStatus::Offline),
       go("tablet.local:5555", true)},
      {"offline usb device", facts(usb("R58M"), DeviceStatus::Offline), refused("session.deviceOffline")},
      {"not configured", facts(usb("R58M"), std::nullopt), refused("session.deviceNotFound")},
      {"no connection id comes first", facts(usb(""), std::nullopt, "R58M"), refused("session.connectionUnknown")},
      {"running comes before the status", facts(usb("R58M"), std::nullopt, "R58M"), refused("session.alreadyRunning")},
      {"connected without a second allowed", facts(usb("R58M"), DeviceStatus::Connected, "R58M"),
       refused("session.alreadyRunning")},
      {"connected with no running session seen yet", facts(usb("R58M"), DeviceStatus::Connected),
       refused("session.alreadyRunning")},
      {"a second window mirrors through the running session",
       facts(usb("R58M-new"), DeviceStatus::Connected, "R58M", true), go("R58M")},
      {"a second window of a relinked wifi device takes the running address",
       facts(wifi("192.168.1.9", 5555), DeviceStatus::Connected, "192.168.1.9:41000", true),
       go("192.168.1.9:41000")},
      {"a second allowed with the session ended meanwhile", facts(usb("R58M"), DeviceStatus::Connected, {}, true),
       go("R58M")},
      {"a second allowed on an offline wifi device", facts(wifi("192.168.1.9", 5555), DeviceStatus::Offline, {}, true),
       go("192.168.1.9:5555", true)},
      {"a second allowed on an offline usb device", facts(usb("R58M"), DeviceStatus::Offline, {}, true),
       refused("session.deviceOffline")},
  };
  for (const PlanCase& c : cases) {
    const auto plan = plan_session_start(c.facts);
    if (c.expected) {
      // On an unexpected refusal the failure message shows the refusal's code.
      ASSERT_TRUE(plan.has_value()) << c.name << ": " << plan.error().code;
      EXPECT_EQ(*plan, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(plan.has_value()) << c.name;
      // The expected side holds only a code, so it is turned into the full user error before
      // comparing.
      EXPECT_EQ(plan.error(), config::make_user_error(c.expected.error())) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantrel::session
