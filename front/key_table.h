#pragma once

// The keys of a view in one table: each key's action, which part of the
// screen the action leaves to be drawn again, and the line the help window
// (F1) and `orvel --help` show for it. A view looks a key up here and
// nowhere else, so a new key is one row of its table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screen/keys.h"

namespace orvel::front {

// What a view draws again after an action.
enum class Redraw : std::uint8_t {
  Nothing,  // the action drew what it changed itself, or changed nothing
  Rows,     // the view's content (rows, lines, fields) and its top bar
  Screen,   // everything: the region is cleared first
  Leave,    // the view ends and hands back to the one that opened it
  Quit,     // the program ends (Esc, F10 on the browse screen)
};

// Where a key's help line shows.
enum class Listed : std::uint8_t {
  Everywhere,   // in the help window (F1) and in `orvel --help`
  CommandLine,  // in `orvel --help` only: a help window that keeps to a few keys leaves it out
};

struct KeyBinding {
  screen::KeyPress Key;
  void (*Action)();  // nothing for a key that only leaves or quits
  Redraw Then;
  // The help line: the key's name then what it does, with the key's letters
  // marked by "^" as WriteMarked reads them; empty for a key not listed (a
  // second key for the same action).
  std::string_view Help;
  Listed Where = Listed::Everywhere;
};

// The binding of `key` in `table`, or nothing for a key the view ignores.
inline std::optional<KeyBinding> FindKey(std::span<const KeyBinding> table, screen::KeyPress key) {
  for (const auto& binding : table) {
    if (binding.Key == key) return binding;
  }
  return std::nullopt;
}

// Reads one key from the console (both bytes of an extended one) and gives
// its binding in `table`, or nothing for a key the view ignores.
std::optional<KeyBinding> ReadBoundKey(std::span<const KeyBinding> table);

// The key tables of the views (their own files).
std::span<const KeyBinding> RecordPageKeys();
std::span<const KeyBinding> ListViewKeys();
std::span<const KeyBinding> ValueWindowKeys();
std::span<const KeyBinding> InfoScreenKeys();
std::span<const KeyBinding> TableListKeys();

// The help text of `table` without its marks: one line per key with a help
// line (wherever it is listed), each as "  " + the help line with "^" left
// out, for `orvel --help`.
std::string PlainHelpLines(std::span<const KeyBinding> table);

// Shows the help lines of `table` listed Everywhere in the help window, 40
// columns wide and as high as the lines need (at least HelpWindowHeight), the
// status bar showing "Esc Exit"; waits for a key and closes the window. The
// caller shows its own status bar again.
void ShowKeyHelp(std::span<const KeyBinding> table);
inline constexpr int HelpWindowHeight = 10;

}  // namespace orvel::front
