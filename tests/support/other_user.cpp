#include "support/other_user.hpp"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::testing {

std::optional<OtherUser> other_user(std::string* reason) {
  if (::geteuid() != 0) {
    if (reason != nullptr) *reason = "needs root to act as a second user";
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) {
    if (reason != nullptr) *reason = "no user \"nobody\" to act as";
    return std::nullopt;
  }
  return OtherUser{entry->pw_uid, entry->pw_gid};
}

ChildAsUser::ChildAsUser(const OtherUser& user, std::function<int()> work) {
  pid_ = ::fork();
  if (pid_ != 0) return;
  // The child: drop every group, then the group, then the user, or end at once.
  if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(126);
  int code = 127;
  try {
    code = work();
  } catch (...) {
  }
  ::_exit(code);
}

ChildAsUser::~ChildAsUser() {
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
}

int ChildAsUser::wait() {
  if (exit_code_) return *exit_code_;
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      exit_code_ = -1;
      return -1;
    }
  }
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *exit_code_;
}

int run_as(const OtherUser& user, std::function<int()> work) {
  ChildAsUser child(user, std::move(work));
  return child.wait();
}

ActingAsUser::ActingAsUser(const OtherUser& user) : gid_(::getegid()) {
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return;
  groups_.resize(static_cast<std::size_t>(count));
  if (::getgroups(count, groups_.data()) != count) return;
  // The group first: once the user is no longer root it may change neither.
  if (::setgroups(0, nullptr) != 0 || ::setegid(user.gid) != 0 || ::seteuid(user.uid) != 0) {
    // Whatever got changed goes back.
    (void)::seteuid(0);
    (void)::setegid(gid_);
    (void)::setgroups(groups_.size(), groups_.data());
    return;
  }
  acting_ = true;
}

ActingAsUser::~ActingAsUser() {
  if (!acting_) return;
  // Root again first (the saved user id is still root), which may then set the groups back.
  (void)::seteuid(0);
  (void)::setegid(gid_);
  (void)::setgroups(groups_.size(), groups_.data());
}

}  // namespace vantrel::testing
