#include "app/exit_save.hpp"

#include <condition_variable>
#include <latch>
#include <mutex>
#include <stop_token>

#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "support/file_contents.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::app {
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
      (void)writer_.update_config_file([](config::AppConfig& copy) -> config::ChangeOutcome {
        copy.ui.language = "en";
        return {};
      });
    });
  }

  std::string saved_language() {
    const auto saved = config::read_config_file(config::config_file_path_in(temp_.path()));
    return saved ? saved->ui.language : "unreadable: " + saved.error();
  }

  testing::TempDir temp_;
  state::Guarded<config::AppConfig> config_{config::default_config()};
  config::ConfigWriter writer_{config_, [this] {
    return std::expected<std::filesystem::path, std::string>(config::config_file_path_in(temp_.path()));
  }};
  platform::Runtime runtime_{{.task_threads = 1, .blocking_threads = 2}};
};

// The exit as the application runs it: the stop is asked for, the configuration saved, the pools stopped.
TEST_F(ExitSaveTest, AnEditQueuedBehindHeldWorkReachesTheFileThroughTheExit) {
  ASSERT_NE(config::default_config().ui.language, "en");
  std::stop_source stop;
  std::latch began(1);
  hold_queue_until_stop(stop.get_token(), began);
  began.wait();
  queue_language_edit();

  stop.request_stop();
  save_config_at_exit(runtime_, writer_, 60s);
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
  save_config_at_exit(runtime_, writer_, 1ms);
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
    const auto path = config::config_file_path_in(temp_.path());
    const std::string broken = "{\"schemaVersion\": 1,}";
    testing::write_file_bytes(path, broken);
    writer_.hold_unreadable_file({.path = path, .error = "stray comma", .replaced = false, .kept_as = std::nullopt});
    if (edit_queued) queue_language_edit();

    save_config_at_exit(runtime_, writer_, 60s);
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

}  // namespace
}  // namespace vantrel::app
