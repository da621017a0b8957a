#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::testing {

// The built fake program (tests/support/programs/fake_scrcpy.cpp describes its script).
std::filesystem::path fake_scrcpy_binary();

// Puts the fake into dir under `name` (a symbolic link) with `script` beside it as name + ".json";
// gives the program's path.
std::filesystem::path install_fake_program(const std::filesystem::path& dir, std::string_view name,
                                           const nlohmann::json& script);

// The runs recorded in a script's "record" file, oldest first; empty when none was written.
std::vector<nlohmann::json> read_fake_runs(const std::filesystem::path& record_file);

// Waits up to the limit for at least `count` recorded runs.
std::vector<nlohmann::json> wait_for_fake_runs(const std::filesystem::path& record_file, std::size_t count,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits up to the limit for the grandchild that a run recorded to end, as a kill of its group lands in a
// moment rather than at once; false also when the run recorded none.
bool recorded_grandchild_ends(const nlohmann::json& run, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Kills the grandchild that a run recorded, and no process that was given its id after it ended.
void kill_recorded_grandchild(const nlohmann::json& run);

}  // namespace vantrel::testing
