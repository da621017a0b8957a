#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "download/channel_view.hpp"
#include "download/release_endpoints.hpp"
#include "state/guarded.hpp"

namespace vantrel::download {

// The normalised mirror prefix (trimmed, trailing "/" removed), or the refusal text.
std::expected<std::string, std::string> validate_proxy_address(std::string_view address);

// The direct link, then a mirror for each address that validates, normalised, in list order.
std::vector<ChannelView> valid_proxies(const std::vector<std::string>& addresses);

// A copy of the configured mirror prefixes, taken under the configuration lock.
std::vector<std::string> configured_proxies(state::Guarded<config::AppConfig>& config);

// The answer of the proxy commands. Entries stay exactly as stored (the removal matches them byte for
// byte), so this is the one place that shows a mirror's login.
struct ProxyList {
  std::string direct;
  std::vector<std::string> proxies;

  bool operator==(const ProxyList&) const = default;
};
void to_json(nlohmann::ordered_json& out, const ProxyList& list);

ProxyList proxy_list(state::Guarded<config::AppConfig>& config, const OfficialEndpoints& endpoints);

}  // namespace vantrel::download
