#pragma once

// Numbers as the front end writes them: NumberText for counts and widths on
// screen and in the listing, and the fixed-point text of a numeric field that
// both exports write.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::exporting {

// Decimal digits, a leading "-" for negative values, then blanks added on the
// left until the text is `width` long. The width is capped at 25; a number
// longer than the width is not cut. NumberText(7, 0) is "7", NumberText(7, 3)
// is "  7".
std::string NumberText(std::int32_t value, int width);

// Appends to `out` the value of a numeric field's stored text in fixed-point
// notation with exactly `decimals` digits after a point (no point when
// `decimals` is 0), a "-" before a negative value and no blanks. The stored
// text is read after leading and trailing blanks: an optional sign, digits
// with an optional decimal point, an optional exponent ("1.5E3"); a text that
// is not such a number counts as 0. The value is rounded half away from zero
// at the last digit written and computed in decimal from the stored digits,
// so "2.675" with 2 decimals gives 2.68 and "7.5" with 0 decimals gives 8. A
// value that rounds to zero is written without a sign. Allocates nothing
// beyond the growth of `out`.
void AppendFixedPoint(std::string& out, std::string_view stored, int decimals);

// The stored text without its blanks when it is already what AppendFixedPoint
// writes of it (a writer's own fixed-point digits, the common case), else
// empty.
std::string_view StoredNumberAsWritten(std::string_view stored, int decimals);

// As AppendFixedPoint, but a stored text that is no number (a blank field
// included) appends nothing and gives false.
bool AppendStoredNumber(std::string& out, std::string_view stored, int decimals);

}  // namespace orvel::exporting
