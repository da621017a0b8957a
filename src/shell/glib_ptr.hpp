#pragma once

// Owning pointers for GLib's allocations, references and errors.

#include <memory>
#include <string>
#include <string_view>

#include <glib-object.h>

namespace vantrel::shell {

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GFreeDeleter>;

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// An owner for anything released by one function of its own (g_bytes_unref, webkit_user_script_unref):
// Owned<GBytes, g_bytes_unref>.
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* pointer) const {
    Release(pointer);
  }
};
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

using GBytesPtr = Owned<GBytes, g_bytes_unref>;

struct GVariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// The error's message, or the fallback when there is no error or no message.
inline std::string gerror_message(const GError* error, std::string_view fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string(fallback);
}

}  // namespace vantrel::shell
