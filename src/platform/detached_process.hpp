#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::platform {

// Starts a program that is meant to outlive this process (the relaunch after an update): run by its
// path with the inherited environment, in a session of its own, standard streams on the null device,
// default signal handling and no other inherited descriptors. Nobody here waits for it. Gives its
// process id, or the system's error text.
std::expected<int, std::string> start_detached(const std::filesystem::path& program,
                                               const std::vector<std::string>& args);

}  // namespace vantrel::platform
