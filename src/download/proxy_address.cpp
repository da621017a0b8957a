/*
 * Checks and normalises the mirror prefixes a user enters and builds the channel list from them,
 * with the official channel first. It also reads the stored prefixes under the configuration lock
 * and pairs them with the releases page for the proxy commands' answer.
 */
#include "download/proxy_address.hpp"

#include "platform/unicode_space.hpp"
#include "platform/utf8_text.hpp"

namespace vantrel::download {
namespace {

// Walks the text by UTF-8 code points. An undecodable byte is skipped on its own rather than
// ending the check.
bool holds_unicode_whitespace(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = platform::decode_utf8_at(text, at);
    if (!decoded) {
      ++at;
      continue;
    }
    if (platform::is_unicode_whitespace(decoded->code_point)) return true;
    at += decoded->length;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> validate_proxy_address(std::string_view address) {
  const std::string_view trimmed = platform::trim_unicode_whitespace(address);
  if (trimmed.empty()) return std::unexpected("地址不能为空");
  std::string_view rest;
  if (trimmed.starts_with("https://")) {
    rest = trimmed.substr(8);
  } else if (trimmed.starts_with("http://")) {
    rest = trimmed.substr(7);
  } else {
    return std::unexpected("地址必须以 http:// 或 https:// 开头");
  }
  while (rest.starts_with('/')) rest.remove_prefix(1);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty()) return std::unexpected("地址缺少主机名");
  // Whitespace anywhere in the address is refused, since only the outer whitespace was trimmed.
  if (holds_unicode_whitespace(trimmed)) return std::unexpected("地址中不能包含空格");
  std::string_view normalised = trimmed;
  while (normalised.ends_with('/')) normalised.remove_suffix(1);
  return std::string(normalised);
}

std::vector<ChannelView> valid_proxies(const std::vector<std::string>& addresses) {
  std::vector<ChannelView> channels{ChannelView::official()};
  for (const auto& address : addresses) {
    // Invalid entries are dropped without notice, and the rest keep their order.
    if (auto prefix = validate_proxy_address(address)) channels.push_back(ChannelView::proxy(std::move(*prefix)));
  }
  return channels;
}

std::vector<std::string> configured_proxies(state::Guarded<config::AppConfig>& config) {
  return config.with([](const config::AppConfig& held) { return held.channels.proxies; });
}

void to_json(nlohmann::ordered_json& out, const ProxyList& list) {
  out = nlohmann::ordered_json::object();
  out["direct"] = list.direct;
  out["proxies"] = list.proxies;
}

ProxyList proxy_list(state::Guarded<config::AppConfig>& config, const OfficialEndpoints& endpoints) {
  return ProxyList{scrcpy_releases_page(endpoints), configured_proxies(config)};
}

}  // namespace vantrel::download
