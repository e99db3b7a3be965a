/*
 * Serves a view's key table in two ways: a key press is read and matched to its row, and the same
 * rows' help lines are rendered as UTF-8 text or in a window.
 */
#include "front/key_table.h"

#include <algorithm>

#include "front/viewer.h"
#include "platform/cp437.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {

std::optional<KeyBinding> ReadBoundKey(std::span<const KeyBinding> table) {
  auto& console = screen::ActiveConsole();
  const std::uint8_t character = console.GetKey();
  // The second byte must be taken here, or the next read would mistake it for a new key.
  const std::uint8_t scan = character == screen::KeyExtended ? console.GetKey() : 0;
  return FindKey(table, screen::KeyPress{character, scan});
}

std::string PlainHelpLines(std::span<const KeyBinding> table) {
  std::string lines;
  for (const auto& binding : table) {
    if (binding.Help.empty()) continue;
    lines += "  ";
    for (const char c : binding.Help) {
      if (c != '^')
        lines += platform::EncodeUtf8(platform::Cp437Glyph(static_cast<std::uint8_t>(c)));
    }
    lines += '\n';
  }
  return lines;
}

void ShowKeyHelp(std::span<const KeyBinding> table) {
  auto& console = screen::ActiveConsole();
  ShowStatusBar(StatusBarMode::Exit);
  const auto in_window = [](const KeyBinding& binding) {
    return !binding.Help.empty() && binding.Where == Listed::Everywhere;
  };
  const auto listed = static_cast<int>(std::count_if(table.begin(), table.end(), in_window));
  // The screen limit wins over the minimum: on 25 rows, 12 listed keys give height 13, 3 give 10
  // and 30 give 21.
  screen::OpenWindow(40,
                     std::min(std::max(listed + 1, HelpWindowHeight), screen::ScreenHeight() - 4),
                     0, HelpColour, "[ Help ]");
  console.SetCurrentAttribute(HelpColour);
  int row = 1;
  for (const auto& binding : table) {
    // The row advances only for listed keys, so skipped ones leave no gap.
    if (in_window(binding)) screen::WriteMarked(2, row++, binding.Help, HelpKeyColour);
  }
  WaitAnyKey();
  screen::CloseWindow();
  console.SetCurrentAttribute(PageColour);
}

}  // namespace orvel::front
