#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::install {

// The run of 512-byte blocks that make up one tar entry's headers, from its first extended header to its
// own header, searched for a name that holds a NUL byte: a "path", "linkpath" or "GNU.sparse.name"
// record of a pax extended or global header, a GNU long name or long link name, or the ustar name
// (with the prefix of the POSIX form) when bytes other than NUL follow its terminator. A reader stops
// such a name at the NUL and would take the rest for some other name; the whole name as stored is the
// answer, or nothing when every name is clean.
std::optional<std::string> tar_name_holding_nul(std::string_view headers);

}  // namespace vantrel::install
