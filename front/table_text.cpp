#include "front/table_text.h"

#include "platform/cp437.h"
#include "screen/window_stack.h"

namespace orvel::front {

exporting::TableCodePage ShownCodePage;

namespace {

bool IsControl(char32_t code_point) { return code_point < 0x20 || code_point == 0x7F; }

// The cell of one byte: its code page 437 glyph unless the code page gives
// it another character.
screen::Cell ByteCell(std::uint8_t byte, char32_t code_point, std::uint8_t attribute) {
  const bool own_glyph = IsControl(byte) || code_point == platform::Cp437Glyph(byte);
  return screen::Cell{byte, attribute, own_glyph ? char32_t{0} : code_point};
}

}  // namespace

std::vector<screen::Cell> TableTextCells(std::string_view stored, std::size_t width,
                                         std::uint8_t attribute,
                                         const platform::CodePage& code_page) {
  std::vector<screen::Cell> cells;
  const std::size_t shown = std::min(stored.size(), width);
  if (!code_page.IsMultiByte()) {
    for (std::size_t i = 0; i < shown; ++i) {
      const auto byte = static_cast<std::uint8_t>(stored[i]);
      cells.push_back(ByteCell(byte, code_page.CharacterOf(byte), attribute));
    }
    return cells;
  }
  std::size_t at = 0;  // where the character starts in `stored`
  for (const auto& character : code_page.Characters(stored)) {
    const auto first = static_cast<std::uint8_t>(stored[at]);
    at += character.Bytes;
    // The further characters of one stored sequence (an accent) have no
    // cell of their own.
    if (character.Bytes == 0) continue;
    const int columns =
        IsControl(character.CodePoint) ? 1 : platform::DisplayWidth(character.CodePoint);
    if (cells.size() + columns > width) break;
    // A character of one byte keeps it in its cell, so that ASCII reads back
    // as it is stored; a longer one keeps its first byte.
    cells.push_back(character.Bytes == 1 ? ByteCell(first, character.CodePoint, attribute)
                                         : screen::Cell{first, attribute, character.CodePoint});
    if (columns == 2) cells.push_back(screen::Cell{' ', attribute, screen::WideGlyphRest});
  }
  while (cells.size() < shown) cells.push_back(screen::Cell{' ', attribute, 0});
  return cells;
}

std::size_t BytesThatFit(std::string_view stored, std::size_t width,
                         const platform::CodePage& code_page) {
  if (!code_page.IsMultiByte()) return std::min(stored.size(), width);
  std::size_t bytes = 0;
  std::size_t cells = 0;
  for (const auto& character : code_page.Characters(stored)) {
    if (character.Bytes == 0) continue;
    const std::size_t columns =
        IsControl(character.CodePoint) ? 1 : platform::DisplayWidth(character.CodePoint);
    if (cells + columns > width) break;
    cells += columns;
    bytes += character.Bytes;
  }
  return bytes;
}

void WriteTableText(int x, int y, std::string_view stored, std::size_t width,
                    std::uint8_t attribute, const platform::CodePage& code_page) {
  auto& console = screen::ActiveConsole();
  const screen::Region region = console.TextRegion();
  const auto cells = TableTextCells(stored, width, attribute, code_page);
  console.WriteCells(region.Left + x - 1, region.Top + y - 1, cells);
}

}  // namespace orvel::front
