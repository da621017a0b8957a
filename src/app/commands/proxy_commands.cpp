/*
 * Lists, adds and removes download proxy addresses. Each edit goes through the configuration
 * writer with a change that validates or refuses, and a saved edit answers with the freshly built
 * proxy list.
 */
#include "app/commands/proxy_commands.hpp"

#include <algorithm>

#include "config/config_writer.hpp"
#include "download/proxy_address.hpp"

namespace vantrel::app::commands {

namespace {

CommandResult proxy_list_answer(CommandServices& services) {
  // The list is built from the current configuration together with the release endpoints.
  return Json(download::proxy_list(services.config, services.releases.endpoints));
}

CommandResult edited_proxy_list(CommandServices& services, const config::ConfigChange& change) {
  // The saved configuration is ignored; the answer is rebuilt from the shared state.
  return to_command_result(services.config_writer.update_config_file(change),
                           [&services](const config::AppConfig&) { return proxy_list_answer(services); });
}

}  // namespace

CommandResult get_proxy_list(CommandServices& services) { return proxy_list_answer(services); }

CommandResult add_proxy_address(CommandServices& services, std::string url) {
  return edited_proxy_list(services, [&](config::AppConfig& copy) -> config::ChangeOutcome {
    // A rejected address is refused as proxy.invalid with the validator's detail text.
    auto address = download::validate_proxy_address(url);
    if (!address) {
      return std::unexpected(config::user_error_with_detail(config::make_user_error("proxy.invalid"), address.error()));
    }
    auto& proxies = copy.channels.proxies;
    // The duplicate check compares the validated form of the address with the stored entries.
    if (std::ranges::find(proxies, *address) != proxies.end()) {
      return std::unexpected(config::make_user_error("proxy.duplicate"));
    }
    proxies.push_back(std::move(*address));
    return {};
  });
}

CommandResult remove_proxy_address(CommandServices& services, std::string url) {
  return edited_proxy_list(services, [&](config::AppConfig& copy) -> config::ChangeOutcome {
    // std::erase returns how many entries matched the raw url exactly; zero means nothing was
    // stored under it.
    if (std::erase(copy.channels.proxies, url) == 0) return std::unexpected(config::make_user_error("proxy.notFound"));
    return {};
  });
}

}  // namespace vantrel::app::commands
