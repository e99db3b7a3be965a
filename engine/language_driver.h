#pragma once

// The language driver id of dBase and FoxPro tables (header byte 29): the
// code page the table's texts are stored in, as the writer recorded it.

#include <cstdint>

namespace orvel::engine {

// The number of the code page that language driver `id` names, through the
// public table of dBase and FoxPro ids (0x01 code page 437, 0x02 850, 0x03
// 1252, 0x57 and 0x58 1252, 0x64 852, 0x65 866, 0xC8 1250, 0xC9 1251 ...;
// 0x04, 0x96, 0x97 and 0x98 the Macintosh code pages 10000, 10007, 10029 and
// 10006). 0 for id 0 (no code page recorded) and for an id the table lacks.
int LanguageDriverCodePage(std::uint8_t id);

}  // namespace orvel::engine
