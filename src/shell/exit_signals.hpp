#pragma once

#include <functional>
#include <vector>

namespace vantrel::shell {

// The signals that take the ordered exit: a closed terminal or a logout (SIGHUP), kill's default
// (SIGTERM) and Ctrl+C (SIGINT). A signal the program was started with ignored (nohup's SIGHUP) keeps
// being ignored: the program was asked to outlive it. The handlers, on the main context, stay until the
// object is gone.
class ExitSignals {
 public:
  // Main thread. on_signal gets the signal's number on the main context.
  explicit ExitSignals(std::function<void(int signal_number)> on_signal);
  ~ExitSignals();
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  struct Watch {
    ExitSignals* owner;
    int signal_number;
  };

  std::function<void(int)> on_signal_;
  std::vector<Watch> watches_;
  std::vector<unsigned> sources_;
};

}  // namespace vantrel::shell
