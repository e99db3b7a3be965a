#pragma once

// The local date from the system clock, with an override so that tests can
// fix "today".

#include <optional>

#include "platform/posix_file.h"

namespace orvel::platform {

// Today's date in local time, or the override when one is set.
LocalDate Today();

// Makes Today() return `date` until it is set again; std::nullopt returns to
// the system clock.
void SetToday(std::optional<LocalDate> date);

}  // namespace orvel::platform
