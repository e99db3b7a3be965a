/*
 * Keeps a linked stack of windows over one active console and puts back what they cover. Opening
 * saves the cells under frame and shadow, draws, then narrows the text region to the inside;
 * closing writes the cells back, pops the window and takes the region from the one below. The
 * saved cells of a window include whatever lower windows showed there, so windows must close in
 * the reverse order of opening. One stack object holds the whole state, and InitWindows must fill
 * it before anything is drawn.
 */
#include "screen/window_stack.h"

#include <stdexcept>
#include <utility>

#include "screen/screen_output.h"

namespace orvel::screen {
namespace {

// The window layer's state: the active console and the stack over it.
struct WindowStack {
  // Not owned; null until InitWindows has run.
  Console* Active = nullptr;
  // The size as InitWindows took it, not the live one: ScreenSizeChanged compares the two.
  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  // Owns the top window, which owns the next through Below, so resetting Top frees the whole
  // chain.
  std::unique_ptr<TextWindow> Top;
  int Count = 0;
  Region Base;  // the text region from before the first window of the stack
};

WindowStack stack;

bool OnScreen(int x, int y) { return x >= 1 && y >= 1 && x <= stack.Width && y <= stack.Height; }

// Saves the cells under a window's frame and shadow; cells that lie off the
// screen keep a place in the rectangle but are never read or written.
void SaveUnderWindow(int left, int top, int right, int bottom) {
  Console& console = ActiveConsole();
  auto window = std::make_unique<TextWindow>();
  window->Left = static_cast<std::uint8_t>(left);
  window->Top = static_cast<std::uint8_t>(top);
  window->Right = static_cast<std::uint8_t>(right);
  window->Bottom = static_cast<std::uint8_t>(bottom);
  // The + 1 on both bounds takes in the shadow. A frame (60, 20)-(80, 25) gives 22 columns by 7
  // rows, 154 cells, with blank places for column 81 and row 26.
  for (int y = top; y <= bottom + 1; ++y)
    for (int x = left; x <= right + 1; ++x)
      window->SavedCells.push_back(OnScreen(x, y) ? console.ReadCell(x, y) : Cell{});
  // The old top must move into Below before Top is replaced, or the lower windows would be
  // destroyed.
  window->Below = std::move(stack.Top);
  stack.Top = std::move(window);
}

void RestoreUnderWindow(const TextWindow& window) {
  Console& console = ActiveConsole();
  std::size_t index = 0;
  for (int y = window.Top; y <= window.Bottom + 1; ++y) {
    // The index advances for cells off the screen too, in step with the order in which
    // SaveUnderWindow stored them.
    for (int x = window.Left; x <= window.Right + 1; ++x, ++index) {
      if (OnScreen(x, y)) console.WriteCells(x, y, {&window.SavedCells[index], 1});
    }
  }
}

void LayShadowCell(int x, int y) {
  if (!OnScreen(x, y)) return;
  Console& console = ActiveConsole();
  Cell shaded = console.ReadCell(x, y);
  shaded.Attribute = 0x07;
  console.WriteCells(x, y, std::vector<Cell>{shaded});
}

// The title's characters that fall left of the screen are dropped.
void WriteTitle(int column, int row, std::string_view title, std::uint8_t attribute) {
  if (column < 1) {
    // A title starting at column -4 loses 1 - (-4) = 5 characters, and its sixth lands in column
    // 1.
    const auto dropped = static_cast<std::size_t>(1 - column);
    if (dropped >= title.size()) return;
    title.remove_prefix(dropped);
    column = 1;
  }
  WriteAbsolute(column, row, title, attribute);
}

}  // namespace

void InitWindows(Console& console) {
  stack.Top.reset();
  stack.Count = 0;
  stack.Active = &console;
  // The region is set before Base is read, so Base starts as the whole screen.
  console.SetTextRegion(1, 1, console.Columns(), console.Rows());
  stack.Width = static_cast<std::uint8_t>(console.Columns());
  stack.Height = static_cast<std::uint8_t>(console.Rows());
  stack.Base = console.TextRegion();
}

Console& ActiveConsole() {
  if (stack.Active == nullptr) throw std::logic_error("the window layer has no console yet");
  return *stack.Active;
}

std::uint8_t ScreenWidth() { return stack.Width; }
std::uint8_t ScreenHeight() { return stack.Height; }
bool ScreenSizeChanged() {
  return stack.Active != nullptr &&
         (stack.Active->Columns() != stack.Width || stack.Active->Rows() != stack.Height);
}

int OpenWindowCount() { return stack.Count; }
const TextWindow* TopWindow() { return stack.Top.get(); }

void OpenWindow(int width, int height, int top, std::uint8_t attribute, std::string_view title) {
  // The halves are rounded down separately: 80 columns and width 29 give 40 - 14 = 26, so the
  // right edge is 55.
  const int left = stack.Width / 2 - width / 2;
  if (top == 0) top = stack.Height / 2 - height / 2;
  OpenWindowAt(left, top, left + width, top + height, attribute, title);
}

void OpenWindowAt(int left, int top, int right, int bottom, std::uint8_t attribute,
                  std::string_view title) {
  Console& console = ActiveConsole();
  // Taken for the first window alone; later ones would find the inside of the window below here.
  if (stack.Count == 0) stack.Base = console.TextRegion();
  ++stack.Count;
  console.SetTextRegion(1, 1, stack.Width, stack.Height);
  // Must come before any drawing, or the frame and shadow would be saved as the background.
  SaveUnderWindow(left, top, right, bottom);

  console.SetCurrentAttribute(attribute);
  DrawFrame(DoubleFrame, left, top, right, bottom);
  if (!title.empty()) {
    // For "[ab]" on a frame from 26 to 55 this is 26 + 14 - 2 = 38.
    const int column = left + (right - left) / 2 - static_cast<int>(title.size()) / 2;
    WriteTitle(column, top, title, attribute);
  }

  console.SetCurrentAttribute(0x07);
  // The row starts one column in and the column one row down, which sets the shadow off from the
  // frame. Both loops reach the corner (right + 1, bottom + 1); the second pass changes nothing,
  // as the character is kept.
  for (int x = left + 1; x <= right + 1; ++x) LayShadowCell(x, bottom + 1);
  for (int y = top + 1; y <= bottom + 1; ++y) LayShadowCell(right + 1, y);

  console.SetTextRegion(left + 1, top + 1, right - 1, bottom - 1);
  // Set again after the shadow's 0x07, so that ClearRegion blanks the inside in the window's own
  // attribute.
  console.SetCurrentAttribute(attribute);
  // A frame without inside keeps the whole screen as region: nothing to clear.
  if (console.TextRegion() == Region{left + 1, top + 1, right - 1, bottom - 1})
    console.ClearRegion();
}

void CloseWindow() {
  if (stack.Top == nullptr) return;
  Console& console = ActiveConsole();
  // Taking ownership first leaves Top free for the window below while the saved cells are still in
  // use.
  std::unique_ptr<TextWindow> closed = std::move(stack.Top);
  RestoreUnderWindow(*closed);
  stack.Top = std::move(closed->Below);
  --stack.Count;
  if (stack.Top == nullptr) {
    console.SetTextRegion(stack.Base.Left, stack.Base.Top, stack.Base.Right, stack.Base.Bottom);
  } else {
    console.SetTextRegion(stack.Top->Left + 1, stack.Top->Top + 1, stack.Top->Right - 1,
                          stack.Top->Bottom - 1);
  }
}

void CloseAllWindows() {
  while (stack.Top != nullptr) CloseWindow();
  // The last CloseWindow has put back the region from before the first window; this overrides it.
  ActiveConsole().SetTextRegion(1, 1, stack.Width, stack.Height);
}

}  // namespace orvel::screen
