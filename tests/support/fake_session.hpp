#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "session/session_record.hpp"

namespace vantrel::testing {

struct FakeSessionOptions {
  std::string device_id = "dev-1";
  std::string alias = "Pixel 7";
  std::uint64_t started_at = 1000;
  // What the fake scrcpy does (a behaviour of tests/support/programs/fake_scrcpy.cpp).
  nlohmann::json behaviour = nlohmann::json::object();
};

// A session record whose process is the fake scrcpy, started from its own copy in dir with its output
// read into the record's log, as a session start leaves it.
session::SessionRecord start_fake_session(const std::filesystem::path& dir, const FakeSessionOptions& options);

// A record of a session that never had a process, for registry bookkeeping; ended when exit_code is set.
session::SessionRecord session_without_process(std::string device_id, std::uint64_t started_at,
                                               std::optional<int> exit_code = std::nullopt);

}  // namespace vantrel::testing
