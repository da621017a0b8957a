#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::download {

// One way to reach a release URL: the direct link, or a mirror prefix put in front of the whole URL.
struct ChannelView {
  enum class Kind { Official, Proxy };

  Kind kind = Kind::Official;
  // The normalised mirror prefix; empty for the direct link.
  std::string url{};

  static ChannelView official() { return {}; }
  static ChannelView proxy(std::string prefix) { return {Kind::Proxy, std::move(prefix)}; }
  bool is_official() const { return kind == Kind::Official; }

  // Byte-for-byte on the prefix.
  bool operator==(const ChannelView&) const = default;
};

// The address with the user information of its authority (a mirror's login) replaced by "***", so it can
// be shown, logged or answered; other addresses come back unchanged.
std::string redact_user_info(std::string_view address);

// {"kind": "official"} or {"kind": "proxy", "url": prefix}, the prefix redacted.
void to_json(nlohmann::ordered_json& out, const ChannelView& channel);
// The record member form: null when no channel is held.
nlohmann::ordered_json channel_view_json(const std::optional<ChannelView>& channel);

// "GitHub 直连", or "代理 " and the redacted prefix.
std::string channel_label(const ChannelView& channel);

// The URL to request through the channel: unchanged for the direct link; for a mirror its prefix without
// trailing "/", one "/", and the URL without leading "/".
std::string proxied_url(const ChannelView& channel, std::string_view url);

}  // namespace vantrel::download
