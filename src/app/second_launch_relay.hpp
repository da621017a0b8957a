#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "shell/single_instance.hpp"

namespace vantrel::app {

// Carries second launches from the instance guard's thread to whoever presents the window, keeping
// those that arrive before it is connected.
class SecondLaunchRelay {
 public:
  using Target = std::function<void(shell::SecondLaunch)>;

  // While connected: the target's end of the relay. Destroying it disconnects, so no launch reaches a
  // target that has gone.
  class Connection {
   public:
    explicit Connection(SecondLaunchRelay& relay) : relay_(&relay) {}
    ~Connection() {
      if (relay_ != nullptr) relay_->disconnect();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

   private:
    SecondLaunchRelay* relay_;
  };

  // Any thread. To the target when one is connected, else kept for the next.
  void deliver(shell::SecondLaunch launch);

  // Hands the kept launches to target at once, then every later one until the connection is destroyed.
  [[nodiscard]] Connection connect(Target target);

 private:
  void disconnect();

  std::mutex mutex_;
  Target target_;
  std::vector<shell::SecondLaunch> waiting_;
};

}  // namespace vantrel::app
