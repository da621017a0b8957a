#pragma once

#include <string>

namespace vantrel::local_control {

// The service's own OpenAPI 3.1 description, pretty-printed with two-space indentation; one fixed text.
const std::string& openapi_document();

// The self-contained documentation page that renders the OpenAPI document; no outside resources.
const std::string& api_docs_page();

}  // namespace vantrel::local_control
