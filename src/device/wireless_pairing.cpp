/*
 * Parses a pairing address, pairs through adb with the code given on standard input, then finds
 * the device's connect port over mDNS and joins it there. Each step fails with its own user error
 * code, and a later step runs only once the earlier ones have succeeded.
 */
#include "device/wireless_pairing.hpp"

#include <charconv>

#include <fmt/format.h>

#include "config/logger.hpp"
#include "device/log_target.hpp"
#include "platform/ascii_text.hpp"
#include "platform/printable_text.hpp"
#include "platform/unicode_space.hpp"
#include "runtime/adb_tool.hpp"

namespace vantrel::device {
namespace {

// Accepts only a whole decimal number in 1..65535: from_chars must consume every character, so
// "5555x" fails, and a value too large for unsigned gives an error code instead of wrapping.
std::optional<std::uint16_t> pairing_port(std::string_view text) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  const auto [rest, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || rest != end || value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::expected<PairingAddress, config::UserError> parse_pairing_address(std::string_view address) {
  const auto invalid = std::unexpected(config::make_user_error("wireless.addressInvalid"));
  const std::string_view text = platform::trim_unicode_whitespace(address);
  if (text.empty()) return invalid;
  // The last colon splits host from port, so "[fe80::1]:37000" gives host fe80::1 and port 37000,
  // while an address with no colon gets port 5555.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return PairingAddress{std::string(text), 5555};

  std::string_view host = platform::trim_unicode_whitespace(text.substr(0, colon));
  while (!host.empty() && host.front() == '[') host.remove_prefix(1);
  while (!host.empty() && host.back() == ']') host.remove_suffix(1);
  const auto port = pairing_port(platform::trim_unicode_whitespace(text.substr(colon + 1)));
  if (host.empty() || !port) return invalid;
  return PairingAddress{std::string(host), *port};
}

std::expected<WirelessJoin, config::UserError> pair_wireless(WirelessContext& context,
                                                             const std::filesystem::path& runtime_dir,
                                                             const PairRequest& request) {
  const auto address = parse_pairing_address(request.address);
  if (!address) return std::unexpected(address.error());
  // The code is only trimmed and tested for emptiness here; it reaches adb solely as the standard
  // input below.
  const std::string_view code = platform::trim_unicode_whitespace(request.code);
  if (code.empty()) return std::unexpected(config::make_user_error("wireless.codeRequired"));

  const std::string target = fmt::format("{}:{}", address->host, address->port);
  // adb asks for the code on its standard input when the command line leaves it out.
  const auto paired =
      runtime::run_adb_with_timeout(runtime::adb_program(runtime_dir), runtime::adb_pair_command(target),
                                    context.adb.env, {.stop = context.stop, .input = fmt::format("{}\n", code)});
  if (!paired) return std::unexpected(config::make_user_error("wireless.pairFailed", paired.error()));
  const std::string output(platform::trim_unicode_whitespace(*paired));
  // Besides the run succeeding, adb's output must contain the phrase, compared in lower case; a
  // blank output gets a fixed detail.
  if (!platform::ascii_lower(output).contains("successfully paired")) {
    return std::unexpected(config::make_user_error("wireless.pairFailed", output.empty() ? "配对失败（adb 未给出原因）" : output));
  }
  config::log_info(kLogTarget, fmt::format("无线配对成功：{}", platform::printable_text(target)));

  // Nothing is excluded, since no connect port is known yet, and the search uses the paired-port
  // window of 8 seconds rather than link recovery's 4.
  const auto port = resolve_connect_port(adb_mdns_query(context.adb), context.wireless_scan_cancel, address->host,
                                         std::nullopt, context.paired_port_polling, context.stop);
  if (!port) return std::unexpected(config::make_user_error("wireless.portUnresolved", port.error()));
  config::log_info(kLogTarget, fmt::format("配对设备的连接端口已解析：{}:{}",
                                           platform::printable_text(address->host), *port));
  // The request's alias is passed on, so a new device is named after it, else its model, else the
  // host.
  return connect_wireless_device(context, runtime_dir, address->host, *port, request.alias);
}

}  // namespace vantrel::device
