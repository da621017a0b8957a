#pragma once

// Work done as a second local user, for the cases where another user's files or sockets matter. Only
// root can become another user; tests skip with a message when they do not run as root.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

struct OtherUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user "nobody" when this process may become it; otherwise nothing, and why in `reason`.
std::optional<OtherUser> other_user(std::string* reason = nullptr);

// A forked child that has become the user and runs work; its exit code is what work returned. The work
// runs in a copy of this process: it may use what the parent set up, but tells the parent only through
// its exit code and what it leaves on disk or writes to descriptors it was given.
class ChildAsUser {
 public:
  ChildAsUser(const OtherUser& user, std::function<int()> work);
  // Kills the child if it still runs.
  ~ChildAsUser();
  ChildAsUser(const ChildAsUser&) = delete;
  ChildAsUser& operator=(const ChildAsUser&) = delete;

  pid_t pid() const { return pid_; }
  // The child's exit code once it has ended; -1 when it was killed or could not start.
  int wait();

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// Runs work as the user and waits for it: its exit code, or -1.
int run_as(const OtherUser& user, std::function<int()> work);

// The whole process acts as the user while this lives (effective user and group, no supplementary
// groups) and as root again afterwards: for work whose state in memory must last from one step to the
// next while the test looks at the files as root in between. Nothing else of the test may run meanwhile.
class ActingAsUser {
 public:
  explicit ActingAsUser(const OtherUser& user);
  ~ActingAsUser();
  ActingAsUser(const ActingAsUser&) = delete;
  ActingAsUser& operator=(const ActingAsUser&) = delete;

  // Whether the process became the user.
  bool acting() const { return acting_; }

 private:
  std::vector<gid_t> groups_;
  gid_t gid_ = 0;
  bool acting_ = false;
};

}  // namespace vantrel::testing
