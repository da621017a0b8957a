#include "config/exit_save.hpp"

#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "config/device_list.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"
#include "support/runtime_stopping.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::config {
namespace {

using namespace std::chrono_literals;

class ExitSaveTest : public ::testing::Test {
 protected:
  // A piece of ordered work that holds the queue until the exit asks it to stop, as a delete's
  // session stop holds it until its sessions have ended; the latch says it has begun.
  void hold_queue_until_stop(std::stop_token stop, std::latch& began) {
    runtime_.post_serial([stop, &began] {
      began.count_down();
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      never.wait(lock, stop, [] { return false; });
    });
  }

  // The page's last edit, queued behind the held work.
  void queue_language_edit() {
    runtime_.post_serial([this] {
      (void)writer_.update_config_file([](AppConfig& copy) -> ChangeOutcome {
        copy.ui.language = "en";
        return {};
      });
    });
  }

  std::string saved_language() {
    const auto saved = read_config_file(config_file_path_in(temp_.path()));
    return saved ? saved->ui.language : "unreadable: " + saved.error();
  }

  testing::TempDir temp_;
  state::Guarded<AppConfig> config_{default_config()};
  ConfigWriter writer_{config_, [this] {
    return std::expected<std::filesystem::path, std::string>(config_file_path_in(temp_.path()));
  }};
  PendingDeletes deletes_;
  platform::Runtime runtime_{{.task_threads = 1, .blocking_threads = 2}};
};

// The exit as the application runs it: the stop is asked for, the configuration saved, the pools stopped.
TEST_F(ExitSaveTest, AnEditQueuedBehindHeldWorkReachesTheFileThroughTheExit) {
  ASSERT_NE(default_config().ui.language, "en");
  std::stop_source stop;
  std::latch began(1);
  hold_queue_until_stop(stop.get_token(), began);
  began.wait();
  queue_language_edit();

  stop.request_stop();
  save_config_at_exit(runtime_, writer_, deletes_, 60s);
  // Written by the exit's own save, before the pools stop and drop whatever is still queued.
  EXPECT_EQ(saved_language(), "en");
  runtime_.stop();
  EXPECT_EQ(saved_language(), "en");
}

// Work that holds the queue beyond the limit: the exit saves what it has and says so in the log.
TEST_F(ExitSaveTest, AQueueHeldPastTheLimitIsLoggedAndTheSaveStillHappens) {
  std::stop_source stop;
  std::latch began(1);
  hold_queue_until_stop(stop.get_token(), began);
  began.wait();
  queue_language_edit();

  const testing::LogCapture log;
  save_config_at_exit(runtime_, writer_, deletes_, 1ms);
  EXPECT_NE(saved_language(), "en");
  EXPECT_NE(log.text().find("[WARN] [app] 退出时等待排队的配置修改超过 1 毫秒"), std::string::npos) << log.text();
  stop.request_stop();
  runtime_.stop();
}

// A configuration the start could not read is the user's until they change something: the exit's own
// save leaves it alone, while an edit the page queued before quitting still saves and keeps it aside.
TEST_F(ExitSaveTest, AnUnreadableFileIsLeftByTheExitUnlessAQueuedEditReplacesIt) {
  for (const bool edit_queued : {false, true}) {
    SCOPED_TRACE(edit_queued ? "an edit queued" : "nothing queued");
    const auto path = config_file_path_in(temp_.path());
    const std::string broken = "{\"schemaVersion\": 1,}";
    testing::write_file_bytes(path, broken);
    writer_.hold_unreadable_file({.path = path, .error = "stray comma", .replaced = false, .kept_as = std::nullopt});
    if (edit_queued) queue_language_edit();

    save_config_at_exit(runtime_, writer_, deletes_, 60s);
    const auto failure = writer_.read_failure();
    ASSERT_TRUE(failure.has_value());
    if (edit_queued) {
      EXPECT_EQ(saved_language(), "en");
      ASSERT_TRUE(failure->kept_as.has_value());
      EXPECT_EQ(testing::read_file_bytes(*failure->kept_as), broken);
    } else {
      EXPECT_EQ(testing::read_file_bytes(path), broken);
      EXPECT_FALSE(failure->kept_as.has_value());
    }
  }
  runtime_.stop();
}

// Two deletes whose edits wait behind held ordered work when the exit comes: the exit saves without both
// devices, and the runtime's stop destroys their queued edits, with what they hold, before it returns,
// while the records those refer to are still there.
TEST_F(ExitSaveTest, DeletesQueuedBehindHeldWorkAreSavedByTheExitAndEndWithTheRuntimesStop) {
  config_.with([](AppConfig& held) {
    for (const char* id : {"dev-1", "dev-2", "dev-3"}) {
      Device device;
      device.id = id;
      device.kind = "usb";
      device.serial = std::string("serial-") + id;
      held.devices.push_back(device);
      held.deviceList.manualOrder.push_back(id);
    }
  });
  auto deletes = std::make_unique<PendingDeletes>();
  std::latch began(1);
  std::latch release(1);
  runtime_.post_serial([&] {
    began.count_down();
    release.wait();
  });
  began.wait();
  auto held_by_edits = std::make_shared<int>(0);
  for (const char* id : {"dev-1", "dev-3"}) {
    // As a delete's command queues its edit once its session stop is over.
    runtime_.post_serial([this, id, held_by_edits, pending = deletes->add(id)]() mutable {
      if (!pending.claim()) return;
      (void)writer_.update_config_file([&](AppConfig& copy) -> ChangeOutcome {
        (void)remove_device(copy, id);
        return {};
      });
    });
  }

  save_config_at_exit(runtime_, writer_, *deletes, 50ms);
  const auto saved = read_config_file(config_file_path_in(temp_.path()));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  ASSERT_EQ(saved->devices.size(), 1u);
  EXPECT_EQ(saved->devices[0].id, "dev-2");
  EXPECT_EQ(saved->deviceList.manualOrder, (std::vector<std::string>{"dev-2"}));

  // The held work ends once the stop refuses new work, as a write under way would end on its own.
  std::jthread releaser =
      testing::once_runtime_stopping(runtime_, &platform::Runtime::post_serial, [&] { release.count_down(); });
  runtime_.stop();
  releaser.join();
  EXPECT_EQ(held_by_edits.use_count(), 1) << "a queued edit outlived the runtime's stop";
  deletes.reset();
}

}  // namespace
}  // namespace vantrel::config
