#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::session {

// Not empty, and every part between dots not empty and made only of ASCII letters, digits and "_". Only
// such a name is ever handed to the device.
bool is_valid_package_name(std::string_view text);

// The launcher component in the device's resolve-activity answer: the first trimmed line that is a valid
// package name, "/" and a class made of ASCII letters, digits, "$", "." and "_". Lines before it (warnings)
// are skipped; the package part is not compared with the one asked for.
std::optional<std::string> launcher_component(std::string_view resolver_output);

// Whether an activity start's output reports a failure although adb ended well: "error" or "exception"
// in any letter case.
bool activity_start_failed(std::string_view start_output);

}  // namespace vantrel::session
