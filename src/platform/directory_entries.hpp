#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace vantrel::platform {

// Calls visit for each entry of dir ("." and ".." left out), stepping with error codes: a directory that
// cannot be listed, or whose listing fails half-way, ends the walk instead of throwing. Gives the error
// that ended it, if any.
std::error_code for_each_directory_entry(const std::filesystem::path& dir,
                                         const std::function<void(const std::filesystem::directory_entry&)>& visit);

}  // namespace vantrel::platform
