#pragma once

// The window stack: framed, shadowed windows stacked over the screen. Opening
// a window saves the cells its frame and shadow cover; closing it writes them
// back, so a dialog never redraws what lay beneath it. While a window is open
// the console's text region is the inside of the top window; when the last
// one closes, the region is again what it was before the first one opened.
//
// The window layer works on one console at a time, the active console, set
// by InitWindows. The front end calls InitWindows(console) once at start
// with the console main handed it; from then on every routine here and in
// screen/screen_output.h acts on that console, and ActiveConsole() gives it
// to code that needs the console operations themselves (GetKey,
// SetTextRegion, CurrentAttribute ...). Tests call InitWindows with their
// RecordingConsole, which also empties the stack left by an earlier test.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "screen/console.h"

namespace orvel::screen {

// One open window: the absolute frame corners and the cells saved from the
// rectangle left..right + 1, top..bottom + 1 (frame and shadow), row by row.
struct TextWindow {
  std::uint8_t Left = 0;
  std::uint8_t Top = 0;
  std::uint8_t Right = 0;
  std::uint8_t Bottom = 0;
  std::vector<Cell> SavedCells;
  std::unique_ptr<TextWindow> Below;  // the window under this one, or none
};

// Empties the window stack (dropping any windows without restoring their
// cells), makes `console` the active console, makes its text region the
// whole screen and takes ScreenWidth and ScreenHeight from it. The console
// must outlive its use by the window layer; calling InitWindows again with
// another console switches to that one.
void InitWindows(Console& console);

// The console given to InitWindows. Calling it before InitWindows is a
// programming error (std::logic_error).
Console& ActiveConsole();

// The screen's columns and rows, taken by InitWindows.
std::uint8_t ScreenWidth();
std::uint8_t ScreenHeight();

// True when the active console's size is no longer the one InitWindows took
// (the terminal was resized: the console then also gives the key press
// Extended(ScanResize)). The front end closes its dialogs and calls
// InitWindows again to lay the screen out anew.
bool ScreenSizeChanged();

// The number of open windows.
int OpenWindowCount();

// The top window, or nullptr when none is open.
const TextWindow* TopWindow();

// Opens a window whose frame spans width + 1 columns and height + 1 rows:
// left = ScreenWidth div 2 - width div 2, right = left + width; top = `top`,
// or ScreenHeight div 2 - height div 2 when `top` is 0; bottom = top +
// height. Then as OpenWindowAt.
void OpenWindow(int width, int height, int top, std::uint8_t attribute, std::string_view title);

// Opens a window with the frame at the given absolute corners: saves the
// cells under frame and shadow, draws a double-line frame in `attribute`,
// writes the title centred on the top frame row (nothing for an empty
// title; a title longer than the frame starts left of it), lays a shadow
// (attribute 0x07, characters kept) on the row below and the column right
// of the frame where they lie on the screen, makes the inside the text
// region and clears it in `attribute` (which becomes CurrentAttribute), with
// the cursor on its top-left cell.
void OpenWindowAt(int left, int top, int right, int bottom, std::uint8_t attribute,
                  std::string_view title);

// Closes the top window: its saved cells go back to the screen, and the
// text region becomes the inside of the window below, or the region of
// before the first window when none is left. Nothing happens when no window
// is open. CurrentAttribute stays as it is.
void CloseWindow();

// Closes every window, then makes the whole screen the text region.
void CloseAllWindows();

}  // namespace orvel::screen
