#pragma once

#include <string>
#include <variant>

#include "download/install_outcome.hpp"

namespace vantrel::download {

// How a runtime download run ended: its answer, a failure text for the user, or the user's cancel.
struct RunFailed {
  std::string text;
};
struct RunCanceled {};
using RunEnd = std::variant<InstallOutcome, RunFailed, RunCanceled>;

}  // namespace vantrel::download
