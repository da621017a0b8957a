/*
 * Tests how device status is computed from DeviceStatusSources: the config, the tracker's last
 * probe result, the cache of the last payload, the running sessions and an event sink.
 * statusSequence goes up only when the computed payload differs from the cached one.
 * emit_device_status sends a "device-status" event only for a sequence not yet delivered. A
 * sequence counts as delivered after an emit or after current_device_status answers the interface,
 * but not after peek_device_status or lookup_device_status.
 */
#include "device/status_cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_shell.hpp"
#include "support/log_capture.hpp"

namespace vantrel::device {
namespace {

using ::testing::ElementsAre;

config::AppConfig two_devices() {
  config::AppConfig settings = config::default_config();
  settings.devices = {{"dev-usb", "Phone", "usb", "R58M", "", 0, {}},
                      {"dev-wifi", "Tablet", "wifi", "", "10.0.0.2", 5555, {}}};
  settings.deviceList.manualOrder = {"dev-usb", "dev-wifi"};
  return settings;
}

// The first set holds online transport names and the second holds the ones not ready.
TransportLists lists(std::set<std::string> online, std::set<std::string> not_ready = {}) {
  return TransportLists{std::move(online), std::move(not_ready)};
}

// The status sources over records of its own, with the running sessions set by the test.
class StatusCacheTest : public ::testing::Test {
 protected:
  // These are the sequences of the emitted device-status events, in emit order.
  std::vector<std::uint64_t> emitted_sequences() const {
    std::vector<std::uint64_t> sequences;
    for (const auto& event : events_.events_named("device-status")) {
      sequences.push_back(event.payload["statusSequence"].get<std::uint64_t>());
    }
    return sequences;
  }
  nlohmann::ordered_json last_emitted() const { return events_.events_named("device-status").back().payload; }

  state::Guarded<config::AppConfig> config_{two_devices()};
  TrackerSlot tracker_;
  state::Guarded<StatusCache> cache_;
  std::set<std::string> running_;
  testing::RecordingEventSink events_;
  // sources_ comes last because it refers to the members above it, which are initialised first.
  // The lambda reads running_ on each call, so tests can change it after construction.
  DeviceStatusSources sources_{config_, tracker_, cache_, [this] { return running_; }, events_};
};

TEST_F(StatusCacheTest, BeforeAnyListEverythingIsOfflineAndFailedProbesCarryTheError) {
  const DeviceStatusPayload first = current_device_status(sources_);
  EXPECT_EQ(first.statusSequence, 1u);
  EXPECT_FALSE(first.probed);
  EXPECT_FALSE(first.stale);
  EXPECT_EQ(first.error, std::nullopt);
  EXPECT_EQ(first.statuses.at("dev-usb"), DeviceStatus::Offline);

  // A failure with no earlier success carries the statusProbeFailed error with the adb detail, but
  // it is not stale.
  record_probe_result(tracker_, std::unexpected(std::string("无法连接 adb 服务端")));
  const DeviceStatusPayload failed = current_device_status(sources_);
  EXPECT_EQ(failed.statusSequence, 2u);
  EXPECT_FALSE(failed.probed);
  EXPECT_FALSE(failed.stale) << "nothing older to rest on";
  EXPECT_EQ(failed.error, config::user_error_with_detail(config::make_user_error("device.statusProbeFailed"),
                                                         "无法连接 adb 服务端"));
}

TEST_F(StatusCacheTest, AFailureAfterASuccessKeepsTheOldWordsAsStaleUntilTheNextSuccess) {
  record_probe_result(tracker_, lists({"R58M"}));
  emit_device_status(sources_);
  EXPECT_EQ(last_emitted()["statuses"]["dev-usb"], "idle");
  EXPECT_EQ(last_emitted()["probed"], true);

  // After a success, a failure keeps the last statuses, marks them stale and adds the error. The
  // next success clears both.
  record_probe_result(tracker_, std::unexpected(std::string("连接被拒绝")));
  emit_device_status(sources_);
  EXPECT_EQ(last_emitted()["statuses"]["dev-usb"], "idle");
  EXPECT_EQ(last_emitted()["stale"], true);
  EXPECT_EQ(last_emitted()["error"]["detail"], "连接被拒绝");

  record_probe_result(tracker_, lists({"R58M", "10.0.0.2:5555"}));
  emit_device_status(sources_);
  EXPECT_EQ(last_emitted()["stale"], false);
  EXPECT_EQ(last_emitted()["error"], nullptr);
  EXPECT_EQ(last_emitted()["statuses"]["dev-wifi"], "idle");
  EXPECT_THAT(emitted_sequences(), ElementsAre(1u, 2u, 3u));
}

// An unchanged payload keeps sequence 1, so the second emit sends nothing.
TEST_F(StatusCacheTest, NothingChangedMeansTheSameSequenceAndOnlyTheFirstEmits) {
  emit_device_status(sources_);
  emit_device_status(sources_);
  EXPECT_THAT(emitted_sequences(), ElementsAre(1u));
  // The interface's command twice in a row: the same sequence both times.
  EXPECT_EQ(current_device_status(sources_).statusSequence, 1u);
  EXPECT_EQ(current_device_status(sources_).statusSequence, 1u);
}

TEST_F(StatusCacheTest, ChangingOnlyTheRevisionRaisesTheSequenceAndEmits) {
  emit_device_status(sources_);
  // The device list is part of the payload, so bumping only the revision, or changing only the
  // sort mode, makes a new sequence.
  config_.with([](config::AppConfig& settings) { settings.deviceList.revision += 1; });
  emit_device_status(sources_);
  config_.with([](config::AppConfig& settings) { settings.deviceList.sortMode = "name"; });
  emit_device_status(sources_);
  EXPECT_THAT(emitted_sequences(), ElementsAre(1u, 2u, 3u));
  EXPECT_EQ(last_emitted()["deviceList"]["sortMode"], "name");
}

TEST_F(StatusCacheTest, ARunningSessionMakesItsDeviceConnectedWhateverAdbSays) {
  // Even with an empty online list, a running session makes its device Connected. An id that is
  // not configured has no status at all.
  record_probe_result(tracker_, lists({}));
  running_ = {"dev-wifi"};
  EXPECT_EQ(lookup_device_status(sources_, "dev-wifi"), DeviceStatus::Connected);
  EXPECT_EQ(lookup_device_status(sources_, "dev-usb"), DeviceStatus::Offline);
  EXPECT_EQ(lookup_device_status(sources_, "dev-gone"), std::nullopt);
  // The lookup leaves the cache alone: the next computation is still the first.
  EXPECT_EQ(cache_.copy().last, std::nullopt);
}

// A peek advances the sequence to 2 without marking it delivered, so the next emit still sends it.
TEST_F(StatusCacheTest, AChangeSeenFirstByAnOutsideReadIsStillEmittedOnce) {
  emit_device_status(sources_);
  record_probe_result(tracker_, lists({"R58M"}));
  // The local control service's state read sees the change first...
  const DeviceStatusPayload peeked = peek_device_status(sources_);
  EXPECT_EQ(peeked.statusSequence, 2u);
  EXPECT_EQ(peeked.statuses.at("dev-usb"), DeviceStatus::Idle);
  // ...and the next emit still brings it to the interface, once.
  emit_device_status(sources_);
  emit_device_status(sources_);
  EXPECT_THAT(emitted_sequences(), ElementsAre(1u, 2u));
  EXPECT_EQ(last_emitted()["statuses"]["dev-usb"], "idle");
}

TEST_F(StatusCacheTest, AChangeAnsweredToTheInterfaceIsNotEmittedAgain) {
  emit_device_status(sources_);
  record_probe_result(tracker_, lists({"R58M"}));
  // current_device_status answering the interface counts as delivery, so the emit that follows
  // stays silent.
  EXPECT_EQ(current_device_status(sources_).statusSequence, 2u);
  emit_device_status(sources_);
  EXPECT_THAT(emitted_sequences(), ElementsAre(1u));
}

TEST_F(StatusCacheTest, ConcurrentProbesNeverRepeatOrLowerASequence) {
  std::vector<std::jthread> threads;
  // There are 4 threads with 200 revision bumps each, 800 in all. Even-numbered threads emit and
  // odd-numbered ones only peek.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        config_.with([](config::AppConfig& settings) { settings.deviceList.revision += 1; });
        if (t % 2 == 0) {
          emit_device_status(sources_);
        } else {
          (void)peek_device_status(sources_);
        }
      }
    });
  }
  // Clearing the jthreads joins them before the final emit.
  threads.clear();
  emit_device_status(sources_);
  const auto sequences = emitted_sequences();
  // Every emitted sequence is new; the last one carries the last change.
  EXPECT_EQ(std::set<std::uint64_t>(sequences.begin(), sequences.end()).size(), sequences.size());
  EXPECT_EQ(std::ranges::max(sequences), cache_.copy().last->statusSequence);
  EXPECT_EQ(cache_.copy().last->deviceList.revision, 800u);
}

}  // namespace
}  // namespace vantrel::device
