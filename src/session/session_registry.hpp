#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_record.hpp"
#include "state/event_sink.hpp"
#include "state/guarded.hpp"

namespace vantrel::session {

// Ended sessions kept with their logs; more are pruned, oldest first, when a session is added.
inline constexpr std::size_t kKeptEndedSessions = 20;

// Session id -> record, running or ended; never persisted. The lock is held only to copy, look up,
// add or remove entries; a holder may take one session's exit lock, never the other way round.
using SessionRegistry = state::Guarded<std::map<std::string, SessionRecord, std::less<>>>;

// Copies of every entry, in the registry's order.
std::vector<SessionRecord> sessions_snapshot(SessionRegistry& registry);

// Every session as the interface sees it, most recently started first (ties keep the registry's order).
std::vector<SessionInfo> snapshot_session_infos(SessionRegistry& registry);

// Ids of the devices with at least one running session.
std::set<std::string> running_session_device_ids(SessionRegistry& registry);
// How many distinct devices have a running session.
std::size_t running_session_device_count(SessionRegistry& registry);

// The entry with exactly that id.
std::optional<SessionRecord> find_session(SessionRegistry& registry, std::string_view session_id);

// Adds a started session (an entry with its id is replaced). When more than kKeptEndedSessions ended
// sessions are listed, the oldest of them go; running sessions are never pruned.
void add_session(SessionRegistry& registry, SessionRecord record);

// Removes the ended entries of the device (its running sessions stopped before); a running one stays, so
// its end is still recorded and its window still stopped at exit. The number removed.
std::size_t remove_device_sessions(SessionRegistry& registry, std::string_view device_id);

// The session's log lines joined by "\n" (no "\n" at the end); nullopt when no session has that id.
std::optional<std::string> session_log_text(SessionRegistry& registry, std::string_view session_id);
// Empties the session's log; false when no session has that id.
bool clear_session_log(SessionRegistry& registry, std::string_view session_id);

// "session-changed" with the list.
void emit_session_changed(state::EventSink& events, const std::vector<SessionInfo>& infos);

}  // namespace vantrel::session
