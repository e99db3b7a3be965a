// BrowseLoop: one key at a time, its action, and a new page after movement.
// The help window, go to record, find and find next, and the deleted toggle.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "export/table_names.h"
#include "front/key_table.h"
#include "front/line_editor.h"
#include "front/search.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {

void ToggleDeletedMark() {
  // Without a current record there is nothing to mark; a read-only table
  // (a file the user may not write, or a version Orvel only reads) would end
  // the program on the write.
  if (engine::RecordNumber() < 1 || engine::AtEof()) {
    ErrorBeep();
    return;
  }
  if (engine::IsReadOnly()) {
    ShowRefusal("The table is open for reading only: F8 cannot change its deleted marks");
    return;
  }
  const bool written = engine::IsDeleted() ? engine::RecallRecord() : engine::DeleteRecord();
  if (!written) {
    // Another program shortened the table: show its last record instead.
    ErrorBeep();
    engine::GoBottom();
  }
}

namespace {

// Set by an action after which the program ends (Esc or F10 in the list).
bool QuitAfterAction = false;

// The keys that move to another record (or try to, with a beep at the ends)
// start a find after them at the record's first field; only find next right
// after a hit goes on behind the hit.
void NextRecord() {
  Search.StartField = 1;
  if (engine::RecordNumber() >= engine::RecordCount()) {
    ErrorBeep();
  } else {
    engine::SkipRecords(1);
  }
}

void PreviousRecord() {
  Search.StartField = 1;
  if (engine::RecordNumber() <= 1) {
    ErrorBeep();
  } else {
    engine::SkipRecords(-1);
  }
}

void FirstRecord() {
  Search.StartField = 1;
  engine::GoTop();
}

void LastRecord() {
  Search.StartField = 1;
  engine::GoBottom();
}

void NextPage() {
  if (ShownFieldCount() > Browse.PageLastField) {
    screen::ActiveConsole().ClearRegion();
    Browse.PageFirstField += Browse.PageSize;
  }
}

void PreviousPage() {
  if (Browse.PageFirstField > 1) {
    screen::ActiveConsole().ClearRegion();
    Browse.PageFirstField -= Browse.PageSize;
  }
}

void Help();

void Info() {
  ShowStatusBar(StatusBarMode::Exit);
  ShowInfoScreen();
  ShowStatusBar(StatusBarMode::Browse);
}

// Closes a prompt's window and makes the page's attribute current again, so
// that a search moving to another page clears the region in it.
void ClosePrompt() {
  screen::CloseWindow();
  screen::ActiveConsole().SetCurrentAttribute(PageColour);
}

void GoToRecordPrompt() {
  if (!AskGoToRecord()) return;
  Search.StartField = 1;
  DrawRecordPage();
}

void FindPrompt() {
  if (AskSearchText()) SearchRecords();
}

void FindNext() {
  if (!Search.Wanted.empty()) SearchRecords();
}

void ListView() {
  if (ShowListView()) {
    QuitAfterAction = true;
    return;
  }
  Search.StartField = 1;
}

using screen::Character;
using screen::Extended;

// The help window (F1) keeps to the keys that move and those that open the
// other views, the status bar names the rest; `orvel --help` lists them all.
constexpr std::array PageKeys = {
    KeyBinding{Extended(screen::ScanHome), &FirstRecord, Redraw::Rows, "P^o^s^1^   first rec"},
    KeyBinding{Extended(screen::ScanEnd), &LastRecord, Redraw::Rows, "E^n^d^    last rec"},
    KeyBinding{Extended(screen::ScanPgUp), &PreviousRecord, Redraw::Rows, "P^g^U^p^   prev rec"},
    KeyBinding{Extended(screen::ScanLeft), &PreviousRecord, Redraw::Rows, "\x1B^      prev rec",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanPgDn), &NextRecord, Redraw::Rows, "P^g^D^o^w^n^ next rec"},
    KeyBinding{Extended(screen::ScanRight), &NextRecord, Redraw::Rows, "\x1A^      next rec",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanUp), &PreviousPage, Redraw::Rows, "\x18^      prev page"},
    KeyBinding{Extended(screen::ScanDown), &NextPage, Redraw::Rows, "\x19^      next page"},
    KeyBinding{Extended(screen::ScanF4), &ListView, Redraw::Rows, "F^4^     list"},
    KeyBinding{Extended(screen::ScanF9), &ShowValueWindow, Redraw::Rows, "F^9^     all values"},
    KeyBinding{Character(screen::KeyEnter), &ShowValueWindow, Redraw::Rows,
               "E^n^t^e^r^  all values"},
    KeyBinding{Extended(screen::ScanF1), &Help, Redraw::Nothing, "F^1^     this help",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanF2), &Info, Redraw::Nothing, "F^2^     info",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanF3), &ShowExportMenu, Redraw::Nothing, "F^3^     export",
               Listed::CommandLine},
    // The prompts and the find draw the page themselves where they move.
    KeyBinding{Extended(screen::ScanF5), &GoToRecordPrompt, Redraw::Nothing, "F^5^     goto rec",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanF7), &FindPrompt, Redraw::Nothing, "F^7^     find",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanShiftF7), &FindNext, Redraw::Nothing, "S^h^-^F^7^  find next",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanF8), &ToggleDeletedMark, Redraw::Rows, "F^8^     del mark",
               Listed::CommandLine},
    KeyBinding{Extended(screen::ScanF10), nullptr, Redraw::Quit, "F^1^0^    quit",
               Listed::CommandLine},
    KeyBinding{Character(screen::KeyEsc), nullptr, Redraw::Quit, "E^s^c^    quit",
               Listed::CommandLine},
};

void Help() {
  ShowKeyHelp(PageKeys);
  ShowStatusBar(StatusBarMode::Browse);
}

// The first field of the page that holds field `field`.
std::int32_t PageStartOf(std::int32_t field) {
  return (field - 1) / Browse.PageSize * Browse.PageSize + 1;
}

}  // namespace

std::span<const KeyBinding> RecordPageKeys() { return PageKeys; }

// Lays the browse screen out for the console's present size: the window
// layer takes the size, the page shows as many fields as fit (from the page
// that holds the first field shown so far), and the frame is drawn anew.
void LayOutForScreenSize() {
  auto& console = screen::ActiveConsole();
  screen::InitWindows(console);
  Browse.PageSize = screen::ScreenHeight() - 5;
  Browse.PageFirstField = PageStartOf(Browse.PageFirstField);
  DrawScreenFrame();
  console.ClearRegion();
}

bool AskGoToRecord() {
  // As wide as the largest record number needs, so that every record can be typed.
  const int width = std::max<int>(
      6, static_cast<int>(std::to_string(std::max<std::int32_t>(engine::RecordCount(), 0)).size()));
  screen::OpenWindow(23 + width, 2, 0, DialogColour, "");
  screen::WriteAt(2, 1, "Goto record number: ", DialogColour);
  const auto text = EditPrompt(22, 1, PromptColour, static_cast<std::uint8_t>(width), false);
  ClosePrompt();
  if (!text) return false;
  const std::int32_t record = ParseRecordNumber(*text);
  if (record < 1 || record > engine::RecordCount()) return false;
  engine::GoToRecord(record);
  return true;
}

bool AskSearchText() {
  screen::OpenWindow(70, 2, 0, DialogColour, "[ enter string to find (not case sensitive) ]");
  // The text is searched in the fields' bytes, so it is typed in the table's code page.
  const auto text = EditPrompt(2, 1, PromptColour, 67, true, &ShownCodePage.Page);
  ClosePrompt();
  if (!text) return false;
  SetSearchText(*text);
  return true;
}

void BrowseLoop() {
  auto& console = screen::ActiveConsole();
  engine::SelectTable(1);
  engine::UseTableFile(TablePath);
  ShownCodePage = exporting::ChooseTableCodePage(TableFileName, UserCodePage);
  engine::GoTop();
  console.ClearRegion();
  Browse = BrowseState{};
  StartSearch(ShownCodePage.Page);
  Browse.PageSize = screen::ScreenHeight() - 5;
  Browse.MemoFileFound = exporting::MemoAvailable(TableFileName);
  Browse.NameWidth = RecordPageNameWidth();

  QuitAfterAction = false;
  bool quit = false;
  while (!quit) {
    DrawRecordPage();
    for (;;) {
      platform::EndIfSignalled();
      const auto binding = ReadBoundKey(PageKeys);
      if (binding && binding->Action != nullptr) binding->Action();
      // A dialog that ends without drawing the page (a cancelled prompt, the
      // export menu left with Esc) leaves its own attribute current; the next
      // page change clears the region in the page's colour all the same.
      console.SetCurrentAttribute(PageColour);
      DiscardWaitingKeys();
      if (QuitAfterAction || (binding && binding->Then == Redraw::Quit)) {
        quit = true;
        break;
      }
      // After any key (the console's Extended(ScanResize) among them) the
      // terminal may have a new size: a dialog open then has closed itself.
      if (screen::ScreenSizeChanged()) {
        LayOutForScreenSize();
        break;
      }
      if (binding && binding->Then == Redraw::Rows) break;
    }
  }

  engine::CloseAllTables();
  console.SetTextRegion(1, 1, screen::ScreenWidth(), screen::ScreenHeight());
  console.SetCurrentAttribute(LeftScreenColour);
  console.ClearRegion();
}

void SearchRecords() {
  if (engine::AtEof()) return;
  if (!FindNextHit()) {
    DrawRecordPage();
    ErrorBeep();
    return;
  }
  // The hit is always shown: a field on another page brings its page up.
  const std::int32_t hit = Search.HitField;
  if (hit < Browse.PageFirstField || hit > Browse.PageFirstField + Browse.PageSize - 1) {
    screen::ActiveConsole().ClearRegion();
    Browse.PageFirstField = PageStartOf(hit);
  }
  DrawRecordPage();
  // A memo's hit lies anywhere in its text: its whole row is marked.
  const auto field = static_cast<std::uint16_t>(hit);
  const int width =
      engine::FieldType(field) == 'M'
          ? ValueRoom()
          : std::min<int>(std::max<int>(engine::FieldLength(field),
                                        static_cast<int>(engine::FieldBytes(field).size())),
                          ValueRoom());
  screen::RecolourCells(ValueColumn(), FieldRow(hit), width, HitColour);
}

}  // namespace orvel::front
