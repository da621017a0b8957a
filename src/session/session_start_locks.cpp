/*
 * Keeps the counters behind SessionStartLocks: per-device counts of starts and deletes, a count of
 * runtime holds and a count of starts past the spawn gate, each set guarded by its own mutex. A
 * start reserves its device, later takes the slot lock and asks the gate for a pass before
 * spawning, and the move-only handles give their counts back in their destructors. retire raises
 * the device's delete count and then briefly takes the slot lock, so it returns only after every
 * start already past the gate has registered. pass_to_spawn holds gate_mutex_ and then
 * reservations_mutex_, so any code holding both must take them in that order.
 */
#include "session/session_start_locks.hpp"

namespace vantrel::session {
namespace {

// One fewer for the device; the entry goes with its last.
void drop_one(std::map<std::string, std::size_t, std::less<>>& counts, const std::string& device_id) {
  const auto found = counts.find(device_id);
  // A device with no entry is left alone; a count of 2 becomes 1 and stays, a count of 1 becomes 0
  // and the entry is erased, so contains() means at least one is in progress.
  if (found != counts.end() && --found->second == 0) counts.erase(found);
}

}  // namespace

// A moved-from reservation has a null pointer and gives nothing back, so only the last owner ends
// the start.
SessionStartLocks::Reservation::~Reservation() {
  if (locks_ != nullptr) locks_->end_start(device_id_);
}

SessionStartLocks::Retirement& SessionStartLocks::Retirement::operator=(Retirement&& other) noexcept {
  if (this != &other) {
    // The retirement held before is ended first, so assigning over a live one releases that device
    // before taking on the other's.
    release();
    locks_ = std::exchange(other.locks_, nullptr);
    device_id_ = std::move(other.device_id_);
  }
  return *this;
}

SessionStartLocks::Retirement::~Retirement() { release(); }

void SessionStartLocks::Retirement::release() {
  // Nulling the pointer before ending makes release run at most once, whether reached through
  // assignment or the destructor.
  if (auto* locks = std::exchange(locks_, nullptr)) locks->end_retirement(device_id_);
}

void SessionStartLocks::end_start(const std::string& device_id) {
  {
    std::lock_guard held(reservations_mutex_);
    drop_one(starting_, device_id);
  }
  // Notified after the mutex is let go, waking wait_starts_ended callers to recheck their device.
  starts_ended_.notify_all();
}

void SessionStartLocks::end_retirement(const std::string& device_id) {
  std::lock_guard held(reservations_mutex_);
  drop_one(retired_, device_id);
}

std::expected<SessionStartLocks::Reservation, StartRefusal> SessionStartLocks::reserve(std::string_view device_id,
                                                                                       bool allow_second) {
  std::lock_guard held(reservations_mutex_);
  // Retirement is checked first, so a device being deleted is refused even when allow_second is
  // set, and reports Retired rather than AnotherStart.
  if (retired_.contains(device_id)) return std::unexpected(StartRefusal::Retired);
  if (runtime_holds_ > 0) return std::unexpected(StartRefusal::RuntimeHeld);
  auto found = starting_.find(device_id);
  if (found == starting_.end()) {
    // A first start enters with 0 and the increment below makes it 1; an allowed second start
    // raises it to 2.
    found = starting_.emplace(std::string(device_id), 0).first;
  } else if (!allow_second) {
    return std::unexpected(StartRefusal::AnotherStart);
  }
  ++found->second;
  return Reservation(*this, std::string(device_id));
}

SessionStartLocks::Retirement SessionStartLocks::retire(std::string_view device_id) {
  {
    std::lock_guard held(reservations_mutex_);
    // A count rather than a flag, so two overlapping deletes keep the device retired until both
    // retirements go.
    ++retired_[std::string(device_id)];
  }
  // A start holds the slots from its pass through the spawn to the registration: once they are free,
  // the device's sessions that got a pass are registered, and every later pass is refused.
  { std::lock_guard slots(slots_mutex_); }
  return Retirement(*this, std::string(device_id));
}

bool SessionStartLocks::wait_starts_ended(std::string_view device_id, std::chrono::milliseconds limit,
                                          std::stop_token stop) {
  std::unique_lock held(reservations_mutex_);
  // The stop_token overload returns the predicate's value, so a timeout or stop with a start still
  // in progress gives false.
  return starts_ended_.wait_for(held, stop, limit, [&] { return !starting_.contains(device_id); });
}

std::set<std::string> SessionStartLocks::starting_devices() {
  std::lock_guard held(reservations_mutex_);
  std::set<std::string> ids;
  for (const auto& [id, starts] : starting_) ids.insert(id);
  return ids;
}

std::optional<SessionStartLocks::RuntimeHold> SessionStartLocks::hold_runtime() {
  std::lock_guard held(reservations_mutex_);
  // Checked under the same mutex as runtime_holds_ in reserve, so a start and an install can never
  // both begin.
  if (!starting_.empty()) return std::nullopt;
  ++runtime_holds_;
  return RuntimeHold(*this);
}

SessionStartLocks::RuntimeHold::~RuntimeHold() {
  if (locks_ == nullptr) return;
  std::lock_guard held(locks_->reservations_mutex_);
  --locks_->runtime_holds_;
}

std::unique_lock<std::mutex> SessionStartLocks::link_lock(std::string_view device_id) {
  std::shared_ptr<std::mutex> link;
  {
    std::lock_guard held(reservations_mutex_);
    auto& entry = links_[std::string(device_id)];
    if (!entry) entry = std::make_shared<std::mutex>();
    // The mutex is made once per device and copied out under the lock; the returned lock is
    // deferred, so reservations_mutex_ is never held while a caller waits for a link.
    link = entry;
  }
  // The entries stay for the life of the locks, so the mutex outlives every hold of it.
  return std::unique_lock(*link, std::defer_lock);
}

SessionStartLocks::SpawnPass::~SpawnPass() {
  if (locks_ == nullptr) return;
  {
    std::lock_guard held(locks_->gate_mutex_);
    // Lowered under gate_mutex_ and notified after, waking close_spawns to see whether the count
    // reached 0.
    --locks_->spawning_;
  }
  locks_->gate_changed_.notify_all();
}

std::expected<SessionStartLocks::SpawnPass, SessionStartLocks::SpawnRefusal> SessionStartLocks::pass_to_spawn(
    std::string_view device_id) {
  std::lock_guard held(gate_mutex_);
  // Closed is checked before retirement, so during the exit a retired device's start is answered
  // with Closed.
  if (spawns_closed_) return std::unexpected(SpawnRefusal::Closed);
  {
    std::lock_guard reservations(reservations_mutex_);
    if (retired_.contains(device_id)) return std::unexpected(SpawnRefusal::Retired);
  }
  // Raised only under gate_mutex_ after both checks, so once close_spawns has set the flag the
  // count can only fall.
  ++spawning_;
  return SpawnPass(*this);
}

bool SessionStartLocks::close_spawns(std::chrono::milliseconds time_limit) {
  std::unique_lock held(gate_mutex_);
  // Set before waiting and never cleared, so every later pass is refused even when this returns
  // false.
  spawns_closed_ = true;
  return gate_changed_.wait_for(held, time_limit, [this] { return spawning_ == 0; });
}

}  // namespace vantrel::session
