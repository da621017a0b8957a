/*
 * Copies a posted JavaScript string into a std::string only after its length has been checked
 * against kMaxBridgeMessage; each failure gives a short reason text.
 */
#include "shell/bridge_message_text.hpp"

#include <glib.h>

#include "shell/bridge_protocol.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {

std::expected<std::string, std::string> bridge_message_text(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::unexpected(std::string("malformed message"));
  // UTF-16 units: never more than the UTF-8 bytes the copy would hold.
  GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return std::unexpected(std::string("malformed message"));
  if (jsc_value_to_double(length.get()) > static_cast<double>(kMaxBridgeMessage)) {
    return std::unexpected(std::string("message too large"));
  }
  const GOwned<char> raw(jsc_value_to_string(value));
  // A failed conversion counts as malformed; GOwned frees the copied C string once it is in the
  // std::string.
  if (raw == nullptr) return std::unexpected(std::string("malformed message"));
  return std::string(raw.get());
}

}  // namespace vantrel::shell
