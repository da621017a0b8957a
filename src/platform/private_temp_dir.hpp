#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::platform {

// "vantrel-<uid>" under the temp directory: created with mode 0700 when missing, and refused when it is
// not a real directory (a link included) owned by that user and closed to everyone else. Short-lived files
// of the program go there, where no other user can plant or swap a name.
std::expected<std::filesystem::path, std::string> private_temp_dir(const std::filesystem::path& temp_root,
                                                                   uid_t uid);

// The system's temp directory ($TMPDIR, else /tmp), or its error text.
std::expected<std::filesystem::path, std::string> system_temp_dir();

}  // namespace vantrel::platform
