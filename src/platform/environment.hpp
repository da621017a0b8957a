#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A fixed set of environment variables. The program reads its own environment once at start and
// hands this copy down, so no lower function depends on what the process environment holds later and
// tests give each case its own variables.
class Environment {
 public:
  using Variables = std::map<std::string, std::string, std::less<>>;

  Environment() = default;
  explicit Environment(Variables variables) : variables_(std::move(variables)) {}

  // The variables of this process as they are now.
  static Environment of_process();

  // nullopt when the variable is not set.
  std::optional<std::string> get(std::string_view name) const;

  const Variables& variables() const { return variables_; }

 private:
  Variables variables_;
};

}  // namespace vantrel::platform
