#pragma once

#include "download/http_client.hpp"
#include "download/release_endpoints.hpp"
#include "platform/environment.hpp"

namespace vantrel::app {

// Where this build reaches the releases and whom it trusts for TLS.
struct ReleaseHosts {
  download::OfficialEndpoints endpoints{};
  download::HttpClientSettings client{};
};

// The official hosts and the system's certificate store. Only the automation build used by the
// end-to-end tests takes them from VANTREL_TEST_RELEASE_SITE, VANTREL_TEST_RELEASE_API and
// VANTREL_TEST_CA_FILE, so that a whole install can run against a loopback server; a shipping build
// has no such path.
ReleaseHosts release_hosts_of_this_build(const platform::Environment& env);

}  // namespace vantrel::app
