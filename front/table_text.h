#pragma once

// Table texts on the screen: the stored bytes of field values and memo lines
// shown as the characters of the table's own code page (export/table_code_page.h),
// while every other text on the screen stays in the console's code page 437.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "export/table_code_page.h"
#include "platform/code_page.h"
#include "screen/console.h"

namespace orvel::front {

// The code page of the table the viewer shows, chosen when the browse loop
// opens it (code page 437 before).
extern exporting::TableCodePage ShownCodePage;

// The cells that show `stored` (bytes in `code_page`) in `attribute`, at most
// `width` of them. Each cell of a single-byte code page shows one byte. A
// multi-byte code page shows each character once, in one cell or in two for
// a wide one, never half of it; cells left over up to the byte count of
// `stored` (at most `width`) are blank, so the text covers what stood there
// before as a single-byte one does. Control bytes (below 0x20, and 0x7F) show
// their code page 437 symbols, as they always have on this screen.
std::vector<screen::Cell> TableTextCells(std::string_view stored, std::size_t width,
                                         std::uint8_t attribute,
                                         const platform::CodePage& code_page);

// How many bytes of `stored` (in `code_page`) fill at most `width` cells as
// TableTextCells shows them, whole characters only: the place to break a
// text shown in lines of `width` cells.
std::size_t BytesThatFit(std::string_view stored, std::size_t width,
                         const platform::CodePage& code_page = ShownCodePage.Page);

// Writes TableTextCells of `stored` in `code_page` at the relative position
// (x, y) of the console's text region.
void WriteTableText(int x, int y, std::string_view stored, std::size_t width,
                    std::uint8_t attribute,
                    const platform::CodePage& code_page = ShownCodePage.Page);

}  // namespace orvel::front
