/*
 * Checks the parts of a local-control request that come before any action: whether the target has
 * a query, the Host and Origin headers against the listening port, and the bearer token in
 * Authorization. Each header value must contain only tab or visible ASCII before anything else is
 * compared.
 */
#include "local_control/access_checks.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "local_control/ascii_text.hpp"

namespace vantrel::local_control {

namespace {

constexpr std::string_view kBearerScheme = "Bearer";

bool is_accepted_host(std::uint16_t port, std::string_view host) {
  return host == fmt::format("127.0.0.1:{}", port) || host == fmt::format("localhost:{}", port);
}

}  // namespace

bool has_query_component(std::string_view target) { return target.find('?') != std::string_view::npos; }

bool is_plain_header_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

std::expected<void, ApiErrorKind> check_host_origin(std::uint16_t port, std::optional<std::string_view> host,
                                                    std::optional<std::string_view> origin) {
  const auto forbidden = std::unexpected(ApiErrorKind::Forbidden);
  if (!host || !is_plain_header_text(*host) || !is_accepted_host(port, *host)) return forbidden;
  // A request without an Origin passes on its Host alone.
  if (!origin) return {};
  constexpr std::string_view kScheme = "http://";
  if (!is_plain_header_text(*origin) || !origin->starts_with(kScheme) ||
      !is_accepted_host(port, origin->substr(kScheme.size()))) {
    return forbidden;
  }
  return {};
}

std::optional<std::string_view> bearer_token_of(std::optional<std::string_view> authorization) {
  if (!authorization || !is_plain_header_text(*authorization)) return std::nullopt;
  const std::size_t blank = authorization->find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = authorization->substr(0, blank);
  // The split is at the first blank, so "Bearer  abc" gives the token " abc" with its leading
  // blank kept.
  const std::string_view token = authorization->substr(blank + 1);
  if (!equal_ignoring_ascii_case(scheme, kBearerScheme) || token.empty()) return std::nullopt;
  return token;
}

}  // namespace vantrel::local_control
