/*
 * In builds with VANTREL_WEBDRIVER, environment variables may override the release site, the API
 * and the CA file, each on its own. Other builds always use the default hosts.
 */
#include "app/release_hosts.hpp"

namespace vantrel::app {

#ifdef VANTREL_WEBDRIVER
ReleaseHosts release_hosts_of_this_build(const platform::Environment& env) {
  ReleaseHosts hosts;
  if (auto site = env.get("VANTREL_TEST_RELEASE_SITE")) hosts.endpoints.site = *site;
  if (auto api = env.get("VANTREL_TEST_RELEASE_API")) hosts.endpoints.api = *api;
  if (auto ca_file = env.get("VANTREL_TEST_CA_FILE")) hosts.client.ca_file = *ca_file;
  return hosts;
}
#else
ReleaseHosts release_hosts_of_this_build(const platform::Environment&) { return {}; }
#endif

}  // namespace vantrel::app
