#pragma once

// The values of fields whose bytes are no text: the binary forms of Visual
// FoxPro and dBase 7 (ValueForm in engine/value_form.h) turned into the text
// a user reads. Integers are decimal, doubles the shortest text that reads
// back as the same double, currency fixed with 4 decimals, date and time
// "YYYY-MM-DD hh:mm:ss". A blank value (a date and time of day 0, a dBase 7
// field of zero bytes, a double that is no finite number, a date outside the
// years 1..9999) gives "".

#include <cstddef>
#include <cstdint>

#include "engine/dbf_format.h"
#include "engine/text.h"

namespace orvel::engine {

// The text of the `length` bytes at `bytes` in the form `form`, laid out as
// the tables of `family` lay it out: Visual FoxPro little-endian (Int32,
// Double, Currency, and DateTime as Julian day and milliseconds), dBase 7
// big-endian and ordered byte-wise (Int32 with its sign bit flipped, Double,
// and DateTime as a double of milliseconds since 1 Jan 0001 less one day).
// The stored forms, VarChar, VarBinary, BinaryMemo and NullFlags give the
// bytes as they are; a binary form given fewer bytes than it takes gives "".
Text FormValueText(ValueForm form, TableFamily family, const std::uint8_t* bytes,
                   std::size_t length);

// The shortest decimal text that reads back as exactly `value` ("1.5",
// "0.1", "1e+20"); "" for an infinity or NaN.
Text ShortestDoubleText(double value);

// True when bit `bit` (from 0, least significant bit of the first byte on)
// is set in the `length` bytes at `flags`; false beyond them.
bool FlagBitSet(const std::uint8_t* flags, std::size_t length, std::int32_t bit);

}  // namespace orvel::engine
