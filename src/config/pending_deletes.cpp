/*
 * Implements the ticket handshake over one mutex-guarded map keyed by an increasing counter. add
 * registers an entry and returns its Ticket. claim and take_unclaimed each mark an entry only when
 * the other has not, and the Ticket's destructor erases the entry.
 */
#include "config/pending_deletes.hpp"

namespace vantrel::config {

PendingDeletes::Ticket::~Ticket() {
  // A moved-from ticket has a null owner and removes nothing.
  if (owner_ == nullptr) return;
  std::lock_guard lock(owner_->mutex_);
  owner_->entries_.erase(key_);
}

bool PendingDeletes::Ticket::claim() {
  if (owner_ == nullptr) return false;
  std::lock_guard lock(owner_->mutex_);
  const auto entry = owner_->entries_.find(key_);
  if (entry == owner_->entries_.end() || entry->second.taken) return false;
  entry->second.claimed = true;
  return true;
}

PendingDeletes::Ticket PendingDeletes::add(std::string device_id) {
  std::lock_guard lock(mutex_);
  const std::uint64_t key = next_key_++;
  entries_.emplace(key, Entry{std::move(device_id)});
  return Ticket(*this, key);
}

std::vector<std::string> PendingDeletes::take_unclaimed() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (auto& [key, entry] : entries_) {
    if (entry.claimed || entry.taken) continue;
    entry.taken = true;
    ids.push_back(entry.device_id);
  }
  return ids;
}

}  // namespace vantrel::config
