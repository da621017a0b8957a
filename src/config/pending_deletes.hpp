#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::config {

// The device deletes the user asked for whose edit of the configuration has not been made yet: from the
// command's dispatch, through its session stop, until its turn on the ordered queue. Each edit is made
// once, by the command or by the exit when the command has not got to it, so a delete asked for just
// before quitting is in the exit's save however far its session stop got.
class PendingDeletes {
 public:
  // One delete, pending until this goes.
  class Ticket {
   public:
    Ticket(PendingDeletes& owner, std::uint64_t key) : owner_(&owner), key_(key) {}
    Ticket(Ticket&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(other.key_) {}
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();

    // The command's turn to make the edit: true unless the exit has taken the delete over (and made the
    // edit itself); from then on the exit leaves it to the command.
    bool claim();

   private:
    PendingDeletes* owner_;
    std::uint64_t key_;
  };

  Ticket add(std::string device_id);

  // The exit: the ids of the deletes no command has claimed, in the order they were asked for, each
  // taken over so that its command no longer makes the edit.
  std::vector<std::string> take_unclaimed();

 private:
  struct Entry {
    std::string device_id;
    bool claimed = false;
    bool taken = false;
  };

  std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t next_key_ = 0;
};

}  // namespace vantrel::config
