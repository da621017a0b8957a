/*
 * Helpers over the locked session map. Each one holds the registry lock through with() only to
 * copy, find, insert or remove records, and does all other work on copies after the lock is
 * released. Records taken out under the lock are moved into a local vector that outlives the
 * with() call. The last reference to a SessionProcess, and the joining of its readers, therefore
 * comes after the lock is released. Lookups return copies that share the log, process and exit
 * cell with the stored record.
 */
#include "session/session_registry.hpp"

#include <algorithm>
#include <utility>

namespace vantrel::session {

std::vector<SessionRecord> sessions_snapshot(SessionRegistry& registry) {
  return registry.with([](const auto& sessions) {
    std::vector<SessionRecord> copies;
    copies.reserve(sessions.size());
    for (const auto& [id, record] : sessions) copies.push_back(record);
    return copies;
  });
}

std::vector<SessionInfo> snapshot_session_infos(SessionRegistry& registry) {
  std::vector<SessionInfo> infos;
  for (const SessionRecord& record : sessions_snapshot(registry)) infos.push_back(session_info_of(record));
  // Example: start times 300, 100, 300 in map order come out as 300, 300, 100, and the two 300s
  // keep their map order.
  std::ranges::stable_sort(infos, [](const SessionInfo& a, const SessionInfo& b) { return a.startedAt > b.startedAt; });
  return infos;
}

std::set<std::string> running_session_device_ids(SessionRegistry& registry) {
  std::set<std::string> ids;
  for (const SessionRecord& record : sessions_snapshot(registry)) {
    // The set keeps each device once, however many sessions it runs, so its size is the count
    // below.
    if (session_is_running(record)) ids.insert(record.deviceId);
  }
  return ids;
}

std::size_t running_session_device_count(SessionRegistry& registry) {
  return running_session_device_ids(registry).size();
}

std::optional<SessionRecord> find_session(SessionRegistry& registry, std::string_view session_id) {
  return registry.with([&](const auto& sessions) -> std::optional<SessionRecord> {
    const auto found = sessions.find(session_id);
    if (found == sessions.end()) return std::nullopt;
    return found->second;
  });
}

void add_session(SessionRegistry& registry, SessionRecord record) {
  // Removed entries end here, after the lock is released: the last copy of a record joins its readers.
  std::vector<SessionRecord> removed;
  registry.with([&](auto& sessions) {
    std::vector<std::pair<std::uint64_t, std::string>> ended;
    for (const auto& [id, entry] : sessions) {
      // Each entry's exit lock is taken briefly while the registry lock is held, the only lock
      // order the registry allows.
      if (!session_is_running(entry)) ended.emplace_back(entry.startedAt, id);
    }
    if (ended.size() > kKeptEndedSessions) {
      // With 23 ended entries, the 3 earliest started are extracted; the record being added is not
      // yet in the map, so it is not counted.
      std::ranges::stable_sort(ended, {}, &std::pair<std::uint64_t, std::string>::first);
      for (std::size_t i = 0; i < ended.size() - kKeptEndedSessions; ++i) {
        auto node = sessions.extract(ended[i].second);
        removed.push_back(std::move(node.mapped()));
      }
    }
    std::string id = record.id;
    auto [slot, inserted] = sessions.try_emplace(std::move(id), std::move(record));
    // On a duplicate id, the old record is swapped into removed, so it too is dropped only after
    // the lock is released.
    if (!inserted) removed.push_back(std::exchange(slot->second, std::move(record)));
  });
}

std::size_t remove_device_sessions(SessionRegistry& registry, std::string_view device_id) {
  std::vector<SessionRecord> removed;
  registry.with([&](auto& sessions) {
    for (auto it = sessions.begin(); it != sessions.end();) {
      if (it->second.deviceId == device_id && !session_is_running(it->second)) {
        removed.push_back(std::move(it->second));
        it = sessions.erase(it);
      } else {
        ++it;
      }
    }
  });
  // removed is destroyed when the function returns, after with() has released the lock.
  return removed.size();
}

std::optional<std::string> session_log_text(SessionRegistry& registry, std::string_view session_id) {
  const auto record = find_session(registry, session_id);
  if (!record) return std::nullopt;
  const std::vector<std::string> lines = record->log->lines();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator goes before every line but the first, so lines a, b, c give "a\nb\nc" and an
    // empty log gives "".
    if (i > 0) text.push_back('\n');
    text.append(lines[i]);
  }
  return text;
}

bool clear_session_log(SessionRegistry& registry, std::string_view session_id) {
  const auto record = find_session(registry, session_id);
  if (!record) return false;
  // The copy shares the stored record's log, so this empties the registered log; readers may
  // append to it again at once.
  record->log->clear();
  return true;
}

void emit_session_changed(state::EventSink& events, const std::vector<SessionInfo>& infos) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::array();
  for (const SessionInfo& info : infos) payload.push_back(info);
  events.emit("session-changed", payload);
}

}  // namespace vantrel::session
