/*
 * Serves the interface's embedded files to WebKit under the app scheme. register_asset_scheme
 * hands WebKit a heap copy of the site source, and WebKit frees it through free_source. On every
 * request, on_scheme_request asks that source for the site and lets serve_asset build the answer.
 * It then turns the answer into a WebKit response with its status, type and headers.
 */
#include "shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include "shell/asset_server.hpp"
#include "shell/glib_ptr.hpp"

namespace vantrel::shell {

namespace {

AssetResponse answer_request(const AssetSiteSource& source, const char* uri, const char* path) {
  if (uri != nullptr && is_app_uri(uri)) {
    // A request with no path is treated as "/", the entry page. A URI outside the app origin, or a
    // source that returns nothing, gets serve_asset's not-found answer for an empty table and
    // path.
    if (auto site = source()) return serve_asset(site->assets, path != nullptr ? path : "/", site->entry_path);
  }
  return serve_asset({}, "", "");
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const AssetResponse answer = answer_request(*static_cast<const AssetSiteSource*>(data),
                                              webkit_uri_scheme_request_get_uri(request),
                                              webkit_uri_scheme_request_get_path(request));
  // g_bytes_new copies the body, so the response outlives answer, which is destroyed when this
  // call returns.
  GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers of its own, the response takes its type from them rather than from the call above.
  soup_message_headers_set_content_type(headers, answer.mime_type.c_str(), nullptr);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void free_source(gpointer data) { delete static_cast<AssetSiteSource*>(data); }

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetSiteSource source) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request,
                                         new AssetSiteSource(std::move(source)), free_source);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vantrel::shell
