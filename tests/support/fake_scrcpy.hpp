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

}  // namespace vantrel::testing
