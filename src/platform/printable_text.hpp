#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// Outside text (a device's answer, a child's output) made safe for one log line: invalid UTF-8 becomes
// U+FFFD and every control character a visible escape ("\n", "\r", "\t", "\x1b", "\u{85}"), so such a
// text can neither break a line nor hide what follows it. Other text is kept as it is.
std::string printable_text(std::string_view bytes);

}  // namespace vantrel::platform
