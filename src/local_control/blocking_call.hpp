#pragma once

#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace vantrel::local_control {

// Hands work to the runtime's blocking pool; work that never runs is destroyed unrun.
using PostBlocking = std::function<void(std::move_only_function<void()> work)>;

// Why blocking work gave no result.
struct BlockingFailure {
  // The failure's text: what the work threw, or that the pool dropped it.
  std::string cause;
  // The caller's stop came first; the work may still be running and ends on its own.
  bool stopped = false;
};

namespace detail {

template <typename T>
struct BlockingOutcome {
  std::mutex mutex;
  std::condition_variable_any done;
  std::optional<std::expected<T, std::string>> result;

  void settle(std::expected<T, std::string> value) {
    {
      std::lock_guard lock(mutex);
      if (result) return;
      result.emplace(std::move(value));
    }
    done.notify_all();
  }
};

// Settles the outcome with a failure when the work is destroyed without having run.
template <typename T>
class OutcomeSlot {
 public:
  explicit OutcomeSlot(std::shared_ptr<BlockingOutcome<T>> outcome) : outcome_(std::move(outcome)) {}
  OutcomeSlot(OutcomeSlot&& other) noexcept : outcome_(std::exchange(other.outcome_, nullptr)) {}
  OutcomeSlot& operator=(OutcomeSlot&&) = delete;
  ~OutcomeSlot() {
    if (outcome_) outcome_->settle(std::unexpected(std::string("后台任务已取消")));
  }

  void settle(std::expected<T, std::string> value) { std::exchange(outcome_, nullptr)->settle(std::move(value)); }

 private:
  std::shared_ptr<BlockingOutcome<T>> outcome_;
};

}  // namespace detail

// Runs `work` on the blocking pool and waits for its result, or until `stop` is requested (with it
// requested already, the work is not posted). Whatever the
// work throws, or the pool dropping it, is a failure with its text; nothing escapes.
template <typename T>
std::expected<T, BlockingFailure> run_blocking(const PostBlocking& post, std::move_only_function<T()> work,
                                               std::stop_token stop) {
  // A caller that has stopped waiting already starts nothing it would leave running unseen.
  if (stop.stop_requested()) return std::unexpected(BlockingFailure{"已停止等待", true});
  auto outcome = std::make_shared<detail::BlockingOutcome<T>>();
  try {
    post([work = std::move(work), slot = detail::OutcomeSlot<T>(outcome)]() mutable {
      try {
        slot.settle(work());
      } catch (const std::exception& error) {
        slot.settle(std::unexpected(std::string(error.what())));
      } catch (...) {
        slot.settle(std::unexpected(std::string("未知错误")));
      }
    });
  } catch (const std::exception& error) {
    outcome->settle(std::unexpected(std::string(error.what())));
  }
  std::unique_lock lock(outcome->mutex);
  if (!outcome->done.wait(lock, stop, [&] { return outcome->result.has_value(); })) {
    return std::unexpected(BlockingFailure{"已停止等待", true});
  }
  if (!*outcome->result) return std::unexpected(BlockingFailure{std::move(outcome->result->error()), false});
  return std::move(**outcome->result);
}

}  // namespace vantrel::local_control
