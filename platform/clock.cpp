/*
 * Gives the override date when one is set, else the system time split into local calendar fields,
 * or a value-initialised LocalDate if that fails.
 */
#include "platform/clock.h"

#include <ctime>

namespace orvel::platform {
namespace {

std::optional<LocalDate> today_override;

}  // namespace

LocalDate Today() {
  if (today_override) return *today_override;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return {};
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetToday(std::optional<LocalDate> date) { today_override = date; }

}  // namespace orvel::platform
