#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::download {

// The checksum files published beside the release assets, in the order they are tried.
inline constexpr std::array<std::string_view, 2> kChecksumFileNames = {"SHA256SUMS.txt", "SHA256SUMS"};

// The checksum that a list gives for a file name, in lower case; nothing when no entry names it.
// A line is an entry when its first word is 64 hexadecimal digits and a second word follows; the
// second word, without leading "*" and then without leading "./", is the name. The first entry for the
// name decides, even when a later one would match. Invalid UTF-8 is read as U+FFFD.
std::optional<std::string> find_checksum_entry(std::string_view list, std::string_view file_name);

// The checksum file's URL beside an archive URL: the URL cut before its last "/", then "/" and the file
// name; nothing when the URL holds no "/".
std::optional<std::string> checksum_file_url(std::string_view archive_url, std::string_view checksum_file);

}  // namespace vantrel::download
