/*
 * Turns a ChannelView into its shown, JSON and request forms. The label and the JSON pass the
 * mirror prefix through redact_user_info, so a login in it is not shown.
 */
#include "download/channel_view.hpp"

#include <fmt/format.h>

namespace vantrel::download {

std::string redact_user_info(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const auto authority_start = scheme_end + 3;
  // The authority ends at the first path, query or fragment sign after the scheme, or at the end
  // of the address.
  const auto authority_end = address.find_first_of("/?#", authority_start);
  const auto authority = address.substr(authority_start, authority_end == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : authority_end - authority_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  std::string redacted(address.substr(0, authority_start));
  redacted += "***";
  redacted += address.substr(authority_start + at);
  return redacted;
}

void to_json(nlohmann::ordered_json& out, const ChannelView& channel) {
  out = nlohmann::ordered_json::object();
  if (channel.is_official()) {
    out["kind"] = "official";
  } else {
    out["kind"] = "proxy";
    out["url"] = redact_user_info(channel.url);
  }
}

nlohmann::ordered_json channel_view_json(const std::optional<ChannelView>& channel) {
  return channel ? nlohmann::ordered_json(*channel) : nlohmann::ordered_json(nullptr);
}

std::string channel_label(const ChannelView& channel) {
  if (channel.is_official()) return "GitHub 直连";
  return fmt::format("代理 {}", redact_user_info(channel.url));
}

std::string proxied_url(const ChannelView& channel, std::string_view url) {
  if (channel.is_official()) return std::string(url);
  std::string_view prefix = channel.url;
  while (prefix.ends_with('/')) prefix.remove_suffix(1);
  while (url.starts_with('/')) url.remove_prefix(1);
  return fmt::format("{}/{}", prefix, url);
}

}  // namespace vantrel::download
