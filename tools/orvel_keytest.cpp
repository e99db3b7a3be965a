// orvel-keytest: shows the terminal console at work, without a table. It draws
// every code page 437 glyph, every attribute and a framed window with its
// shadow, and reports each key as the bytes GetKey gives for it, so that a
// test driving a real terminal can check glyphs, colours and keys.
//
// Keys with a further effect (each is reported first): 00 FF, the console's
// note of a new screen size, draws the screen anew for that size; b rings the bell;
// s and o show the cursor as underline and block, h hides it; w waits 300 ms
// and then reports whether a key is waiting (asking twice, and showing the
// answers until the next w); e ends with an
// error message printed after the screen is gone; u throws an exception that
// nothing catches; Ctrl-X quits, printing the number of keys to standard
// output. With the argument --usage it only writes a usage line; with --blink
// it leaves attribute bit 7 as the blink bit instead of a bright background.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ncurses_console.h"
#include "platform/signals.h"
#include "screen/console.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace {

using orvel::screen::ActiveConsole;

constexpr std::uint8_t QuitKey = 24;  // Ctrl-X

std::string Hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// The glyph table: byte 16 * r + c at column 3 + 2c of row 3 + r.
void DrawGlyphs() {
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      orvel::screen::WriteAbsolute(3 + 2 * c, 3 + r, std::string(1, static_cast<char>(16 * r + c)),
                                   0x07);
}

// The colour table: attribute 16 * background + foreground at column
// 37 + foreground of row 3 + background, as the letter "X".
void DrawColours() {
  for (int background = 0; background < 16; ++background)
    for (int foreground = 0; foreground < 16; ++foreground)
      orvel::screen::WriteAbsolute(37 + foreground, 3 + background, "X",
                                   static_cast<std::uint8_t>(16 * background + foreground));
}

void Report(int count, const std::string& last, const std::string& note) {
  std::string line = "keys: " + std::to_string(count) + "  last: " + last;
  line.resize(39, ' ');
  orvel::screen::WriteAbsolute(1, orvel::screen::ScreenHeight(), line, 0x1F);
  orvel::screen::WriteAbsolute(
      40, orvel::screen::ScreenHeight(),
      note + std::string(orvel::screen::ScreenWidth() - 39 - note.size(), ' '), 0x1E);
}

// Draws the whole screen for the console's size: the bar, the two tables and
// the window.
void DrawScreen() {
  auto& console = ActiveConsole();
  orvel::screen::InitWindows(console);
  console.SetCurrentAttribute(0x07);
  console.ClearRegion();
  orvel::screen::FillArea(1, 1, orvel::screen::ScreenWidth(), 1, 0x9F, ' ');
  orvel::screen::WriteAbsolute(3, 1, "orvel-keytest", 0x9E);
  DrawGlyphs();
  DrawColours();
  orvel::screen::OpenWindowAt(58, 4, 76, 10, 0x5F, "[ Keys ]");
  orvel::screen::WriteMarked(2, 1, "C^t^r^l^-^X^ quits", 0x5E);
  orvel::screen::SetCursorShape(0x20, 0);
  console.MoveCursor(2, 3);
}

// Runs the key loop; gives the number of keys read.
int RunKeyTest(bool bright_background) {
  auto& console = ActiveConsole();
  if (bright_background) console.SetBrightBackground();
  DrawScreen();

  int count = 0;
  std::string note;  // the outcome of the last w, shown until the next
  Report(count, "-", note);
  for (;;) {
    std::string last = Hex(console.GetKey());
    const std::uint8_t key = static_cast<std::uint8_t>(std::stoi(last, nullptr, 16));
    if (key == 0) last += " " + Hex(console.GetKey());
    ++count;
    switch (key) {
      case 'b':
        console.PlayTone(600, 30);
        break;
      case 's':
        orvel::screen::SetCursorShape(12, 13);
        break;
      case 'o':
        orvel::screen::SetCursorShape(1, 12);
        break;
      case 'h':
        orvel::screen::HideCursor();
        break;
      case 'w': {
        console.Pause(300);
        const bool first = console.KeyWaiting();
        const bool second = console.KeyWaiting();
        note = std::string("waiting: ") + (first ? "yes" : "no") + " " + (second ? "yes" : "no");
        break;
      }
      case 'e':
        throw std::runtime_error("stopped on request");
      case 'u':
        throw 42;  // nothing catches an int
      default:
        break;
    }
    // The console gives 00 FF after the terminal changed its size.
    if (key == 0 && last == "00 FF") DrawScreen();
    if (key == QuitKey) return count;
    Report(count, last, note);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  orvel::platform::InstallSignalHandlers();
  int count = 0;
  try {
    orvel::platform::NcursesConsole console;
    orvel::screen::InitWindows(console);
    if (args.size() > 1 && args[1] == "--usage") {
      console.WriteText("\r\n" + args[0] + " <dBasefile>\r\n");
      return 1;
    }
    count = RunKeyTest(!(args.size() > 1 && args[1] == "--blink"));
  } catch (const orvel::platform::TerminalError& error) {
    std::fprintf(stderr, "orvel-keytest: %s\n", error.what());
    return error.ExitStatus();
  } catch (const orvel::platform::Terminated& ended) {
    return ended.ExitStatus();
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "orvel-keytest: %s\n", error.what());
    return 2;
  }
  std::printf("orvel-keytest: %d keys\n", count);
  return 0;
}
