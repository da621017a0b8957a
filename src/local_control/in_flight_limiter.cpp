/*
 * Takes a permit by raising the shared counter with compare-and-swap, refusing once it reaches the
 * limit; each Permit's destructor lowers the counter again.
 */
#include "local_control/in_flight_limiter.hpp"

namespace vantrel::local_control {

std::optional<InFlightLimiter::Permit> InFlightLimiter::try_acquire() {
  std::size_t used = in_use_.load();
  do {
    if (used >= permits_) return std::nullopt;
  } while (!in_use_.compare_exchange_weak(used, used + 1));
  return Permit(*this);
}

}  // namespace vantrel::local_control
