#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::testing {

// Every line of the day files in a log directory, oldest day first, without its time stamp
// ("YYYY-MM-DD hh:mm:ss.mmm "), so a line reads "[LEVEL] [target] message".
std::vector<std::string> logged_lines(const std::filesystem::path& log_dir);

}  // namespace vantrel::testing
