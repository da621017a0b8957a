#pragma once

#include <string>
#include <variant>

#include "install/install_outcome.hpp"

namespace vantrel::install {

// How a runtime download run ended: its answer, a failure text for the user, or the user's cancel.
struct RunFailed {
  std::string text;
};
struct RunCanceled {};
using RunEnd = std::variant<InstallOutcome, RunFailed, RunCanceled>;

}  // namespace vantrel::install
