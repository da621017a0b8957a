#pragma once

#include <string>
#include <vector>

#include "options/option_types.hpp"

namespace vantrel::options {

// The scrcpy arguments of a device's effective options, in a fixed order: video, source (camera,
// virtual display or main display), audio, control, record, window, apps, advanced, then the custom
// arguments. Invalid options give no argument; where an override sets a flag, the same flag from
// elsewhere is dropped. Each text is one element of the child's argument list, blanks included.
std::vector<std::string> options_to_scrcpy_args(const OptionsJson& options, const OptionRefs& invalid_refs,
                                                const OptionRefs& override_refs);

}  // namespace vantrel::options
