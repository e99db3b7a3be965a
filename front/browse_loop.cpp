// BrowseLoop: one key at a time, its action, and a new page after movement.
// The help window, go to record, find and find next, and the deleted toggle.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table_slots.h"
#include "export/table_names.h"
#include "front/line_editor.h"
#include "front/search.h"
#include "front/table_text.h"
#include "front/viewer.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace orvel::front {
namespace {

// The keys after which the loop draws the record page again.
bool IsRedrawKey(std::uint8_t scan) {
  switch (scan) {
    case screen::ScanF4:
    case screen::ScanF9:
    case screen::ScanF8:
    case screen::ScanF10:
    case screen::ScanHome:
    case screen::ScanUp:
    case screen::ScanPgUp:
    case screen::ScanLeft:
    case screen::ScanRight:
    case screen::ScanEnd:
    case screen::ScanDown:
    case screen::ScanPgDn:
      return true;
    default:
      return false;
  }
}

void ShowHelpWindow() {
  auto& console = screen::ActiveConsole();
  ShowStatusBar(StatusBarMode::Exit);
  screen::OpenWindow(40, 10, 0, HelpColour, "[ Help ]");
  console.SetCurrentAttribute(HelpColour);
  const std::string lines[] = {
      "P^o^s^1^   first rec",  "E^n^d^    last rec",         "P^g^U^p^   prev rec",
      "P^g^D^o^w^n^ next rec", "\x18^      prev page",       "\x19^      next page",
      "F^4^     list",         "F^9^ E^n^t^e^r^ all values",
  };
  int row = 1;
  for (const auto& line : lines) screen::WriteMarked(2, row++, line, HelpKeyColour);
  WaitAnyKey();
  screen::CloseWindow();
  console.SetCurrentAttribute(PageColour);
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

}  // namespace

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

// The keys that move to another record (or try to, with a beep at the ends).
bool IsRecordMovementKey(std::uint8_t scan) {
  switch (scan) {
    case screen::ScanPgDn:
    case screen::ScanRight:
    case screen::ScanPgUp:
    case screen::ScanLeft:
    case screen::ScanHome:
    case screen::ScanEnd:
      return true;
    default:
      return false;
  }
}

// Carries out the action of one key: `character` is the key's byte, `scan`
// the scan code of an extended key (0 for a character key). True when the
// program ends after it.
bool CarryOutKey(std::uint8_t character, std::uint8_t scan) {
  auto& console = screen::ActiveConsole();
  if (character == screen::KeyEnter) ShowValueWindow();
  if (character != screen::KeyExtended) return character == screen::KeyEsc;
  // A find after moving looks at the record shown from its first field on;
  // only find next right after a hit goes on behind the hit.
  if (IsRecordMovementKey(scan)) Search.StartField = 1;
  switch (scan) {
    case screen::ScanDown:
      if (ShownFieldCount() > Browse.PageLastField) {
        console.ClearRegion();
        Browse.PageFirstField += Browse.PageSize;
      }
      break;
    case screen::ScanUp:
      if (Browse.PageFirstField > 1) {
        console.ClearRegion();
        Browse.PageFirstField -= Browse.PageSize;
      }
      break;
    case screen::ScanPgDn:
    case screen::ScanRight:
      if (engine::RecordNumber() >= engine::RecordCount()) {
        ErrorBeep();
      } else {
        engine::SkipRecords(1);
      }
      break;
    case screen::ScanPgUp:
    case screen::ScanLeft:
      if (engine::RecordNumber() <= 1) {
        ErrorBeep();
      } else {
        engine::SkipRecords(-1);
      }
      break;
    case screen::ScanHome:
      engine::GoTop();
      break;
    case screen::ScanEnd:
      engine::GoBottom();
      break;
    case screen::ScanF1:
      ShowHelpWindow();
      break;
    case screen::ScanF2:
      ShowStatusBar(StatusBarMode::Exit);
      ShowInfoScreen();
      ShowStatusBar(StatusBarMode::Browse);
      break;
    case screen::ScanF3:
      ShowExportMenu();
      break;
    case screen::ScanF5:
      GoToRecordPrompt();
      break;
    case screen::ScanF7:
      FindPrompt();
      break;
    case screen::ScanShiftF7:
      if (!Search.Wanted.empty()) SearchRecords();
      break;
    case screen::ScanF9:
      ShowValueWindow();
      break;
    case screen::ScanF4:
      if (ShowListView()) return true;
      Search.StartField = 1;
      break;
    case screen::ScanF8:
      ToggleDeletedMark();
      break;
    default:
      break;
  }
  return scan == screen::ScanF10;
}

// The first field of the page that holds field `field`.
std::int32_t PageStartOf(std::int32_t field) {
  return (field - 1) / Browse.PageSize * Browse.PageSize + 1;
}

// Lays the browse screen out for the console's present size: the window
// layer takes the size, the page shows as many fields as fit (from the page
// that holds the first field shown so far), and the frame is drawn anew.

}  // namespace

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

  bool quit = false;
  while (!quit) {
    DrawRecordPage();
    for (;;) {
      platform::EndIfSignalled();
      const std::uint8_t character = console.GetKey();
      const std::uint8_t scan = character == screen::KeyExtended ? console.GetKey() : 0;
      const bool ends = CarryOutKey(character, scan);
      // A dialog that ends without drawing the page (a cancelled prompt, the
      // export menu left with Esc) leaves its own attribute current; the next
      // page change clears the region in the page's colour all the same.
      console.SetCurrentAttribute(PageColour);
      DiscardWaitingKeys();
      if (ends) {
        quit = true;
        break;
      }
      // After any key (the console's Extended(ScanResize) among them) the
      // terminal may have a new size: a dialog open then has closed itself.
      if (screen::ScreenSizeChanged()) {
        LayOutForScreenSize();
        break;
      }
      if (IsRedrawKey(scan) || character == screen::KeyEnter) break;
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
