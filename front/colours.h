#pragma once

// The viewer's colours, named by their role. Each is a text-mode attribute
// byte: background in the high four bits (bit 7 a bright background once the
// console is switched to bright backgrounds), foreground in the low four. The
// console turns them into the terminal's colours.

#include <cstdint>

namespace orvel::front {

// The browse page: values and the cleared page region, field names, the
// deleted line.
inline constexpr std::uint8_t PageColour = 0x1F;
inline constexpr std::uint8_t FieldNameColour = 0x1E;
inline constexpr std::uint8_t DeletedLineColour = 0x1A;

// The top bar and the status bar, and the marked key letters and the table
// label on them.
inline constexpr std::uint8_t BarColour = 0x9F;
inline constexpr std::uint8_t BarKeyColour = 0x9E;

// The found text of a find, recoloured on the page.
inline constexpr std::uint8_t HitColour = 0x9F;

// The list view: the current record's row, and a find's hit in it.
inline constexpr std::uint8_t ListBarColour = 0x9F;
inline constexpr std::uint8_t ListHitColour = 0x2F;

// The list of tables: a table that cannot be read, beside its reason.
inline constexpr std::uint8_t TableProblemColour = 0x1C;

// Dialog windows (prompts, messages, the export menu and its progress), and
// the keys and warnings in them.
inline constexpr std::uint8_t DialogColour = 0x8F;
inline constexpr std::uint8_t DialogKeyColour = 0x8E;

// The field of the line editor in a prompt.
inline constexpr std::uint8_t PromptColour = 0x0F;

// The help windows of the browse screen and of the line editor, and the
// marked keys in them.
inline constexpr std::uint8_t HelpColour = 0x5F;
inline constexpr std::uint8_t HelpKeyColour = 0x5E;

// The info screen's windows and the bar over the chosen structure line.
inline constexpr std::uint8_t InfoColour = 0x2F;
inline constexpr std::uint8_t InfoBarColour = 0x4F;

// The screen as the viewer leaves it: grey on black.
inline constexpr std::uint8_t LeftScreenColour = 0x07;

// What the status bar at the bottom offers.
enum class StatusBarMode {
  Browse,  // the browse screen's keys
  Exit,    // "Esc Exit" (the help window)
  Info,    // the info screen's keys
  Abort,   // "Esc Abort" (an export's progress)
  List,    // the list view's keys
  Value,   // the full-value window's keys
  Tables,  // the list of tables' keys
};

}  // namespace orvel::front
