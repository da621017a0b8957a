#pragma once

#include <expected>
#include <string>

#include <jsc/jsc.h>

namespace vantrel::shell {

// The text of a message the page posted, read only after its length is known to be within the bridge's
// limit: an oversized message is refused before any copy of it is made.
std::expected<std::string, std::string> bridge_message_text(JSCValue* value);

}  // namespace vantrel::shell
