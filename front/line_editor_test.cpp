/*
 * Checks the field editor on two levels: lists of key presses run straight against FieldEdit, and
 * whole EditLine calls run on a recording console. The direct tests compare the cells, the cursor
 * index and the step given back; the console tests also compare what stood on the screen before a
 * given key was read. The editor keeps its mode, clipboard and leave flag in globals, so the base
 * fixture resets them before each test and the console fixture builds on it. Console tests queue
 * their keys before calling EditLine, because the call reads on until it meets an ending key.
 */
#include "front/line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/screen_output.h"
#include "screen/window_stack.h"
#include "testkit/recording_console.h"

namespace orvel::front {
namespace {

using screen::Character;
using screen::Extended;
using screen::KeyPress;

const KeyPress Backspace = Character(8), Tab = Character(9), CtrlEnter = Character(10),
               Enter = Character(13), CtrlT = Character(20), Esc = Character(27);
// The number alone does not name a key: Extended(0x1F) is Alt-S and ends the editing, while
// Character(31), the same number, is a control character that the editor ignores.
const KeyPress AltBackspace = Extended(0x0E), ShiftTab = Extended(0x0F), AltY = Extended(0x15),
               AltP = Extended(0x19), AltS = Extended(0x1F), AltC = Extended(0x2E),
               F1 = Extended(0x3B), Home = Extended(0x47), Up = Extended(0x48),
               Left = Extended(0x4B), Right = Extended(0x4D), End = Extended(0x4F),
               Down = Extended(0x50), Ins = Extended(0x52), Del = Extended(0x53),
               CtrlLeft = Extended(0x73), CtrlRight = Extended(0x74);

// Keys written as a list of presses and texts to type, e.g. Keys{Home, "ab", Del}.
struct Keys {
  // The constructors are implicit so that one brace list can mix single presses, lists from Repeat
  // and text to type.
  struct Item {
    Item(KeyPress press) : presses{press} {}
    Item(std::vector<KeyPress> list) : presses(std::move(list)) {}
    Item(const char* text) {
      // The cast keeps characters above 127 from turning negative where char is signed. The loop
      // ends at the zero byte, so a text cannot carry character 0.
      for (const char* c = text; *c != '\0'; ++c)
        presses.push_back(Character(static_cast<std::uint8_t>(*c)));
    }
    std::vector<KeyPress> presses;
  };
  Keys(std::initializer_list<Item> items) {
    for (const auto& item : items) all.insert(all.end(), item.presses.begin(), item.presses.end());
  }
  std::vector<KeyPress> all;
};

std::vector<KeyPress> Repeat(KeyPress press, int times) {
  // Round brackets pick the constructor that takes a count and a value.
  return std::vector<KeyPress>(times, press);
}

// A field of `width` cells holding `text`.
std::string Field(const std::string& text, std::size_t width) {
  std::string cells = text;
  // Pads with blanks, but would also cut a longer text. FieldEdit takes its width from the length
  // of this string, so the padding decides how wide the field is: Field("ab", 4) is a field of 4
  // cells, not 2.
  cells.resize(width, ' ');
  return cells;
}

class FieldEditTest : public ::testing::Test {
 protected:
  // Without the reset, a test that presses Ins or Alt-C would change the starting point of the
  // next one run in the same process.
  void SetUp() override {
    InsertMode = true;
    EditClipboard.clear();
    EditLeave = false;
  }
};

struct EditCase {
  const char* name;
  std::string start;  // the field's cells when the editing starts
  bool insert_mode;
  std::string clipboard;
  std::vector<KeyPress> keys;
  std::string cells;  // the field's cells afterwards
  // Equal to the field's width in the full state, so 4 in a field of 4 cells means the cursor is
  // past the last cell.
  int cursor;         // the cursor index afterwards
};

// Ctrl-T takes the blanks at the cursor, the word after them and that word's blanks: in "ab   cd
// ef" at index 2 it removes six characters, which joins "ef" to "ab". On a word's first character
// it takes the word and its blanks only.
TEST_F(FieldEditTest, KeysChangeTheFieldAndTheCursor) {
  // In the full state Left counts from the last cell, where the cursor is shown: in "abcd" End
  // gives index 4 and Left gives 2, not 3. Backspace there blanks a filled last cell and stays on
  // it (3), but steps on to 2 when that cell is already blank. Alt-P leaves the cursor in place,
  // so "bc" pasted at index 1 of "ad" gives "abcd" with the cursor still at 1. Alt-Backspace
  // brings back the text but not the cursor, hence the 5 in its case.
  const EditCase cases[] = {
      {"typing into an empty field", Field("", 6), true, "", Keys{"ab"}.all, Field("ab", 6), 2},
      {"typing the whole width reaches the full state", Field("", 4), true, "", Keys{"abcd"}.all,
       "abcd", 4},
      {"a character in the full state is refused", Field("", 4), true, "", Keys{"abcde"}.all,
       "abcd", 4},
      {"insert pushes the last character out", "abcd", true, "", Keys{"x"}.all, "xabc", 1},
      {"insert shifts the rest right", Field("ac", 5), true, "", Keys{Right, "b"}.all,
       Field("abc", 5), 2},
      {"overwrite replaces the character", "abcd", false, "", Keys{"x"}.all, "xbcd", 1},
      {"overwrite also reaches the full state", "abcd", false, "", Keys{End, Home, "wxyz"}.all,
       "wxyz", 4},
      {"backspace removes the character before the cursor", Field("abcd", 6), true, "",
       Keys{Right, Right, Backspace}.all, Field("acd", 6), 1},
      {"backspace at the first cell does nothing", Field("ab", 4), true, "", Keys{Backspace}.all,
       Field("ab", 4), 0},
      {"backspace in the full state blanks the last cell", Field("", 4), true, "",
       Keys{"abcd", Backspace}.all, Field("abc", 4), 3},
      {"backspace in the full state over a blank steps left", Field("", 4), true, "",
       Keys{"abc ", Backspace}.all, Field("abc", 4), 2},
      {"del removes the character under the cursor", Field("abcd", 6), true, "",
       Keys{Right, Del}.all, Field("acd", 6), 1},
      {"del in the full state blanks the last cell", "abcd", true, "", Keys{End, Del}.all,
       Field("abc", 4), 3},
      {"left from the full state", "abcd", true, "", Keys{End, Left}.all, "abcd", 2},
      {"left at the first cell stays", "abcd", true, "", Keys{Left}.all, "abcd", 0},
      {"right stops on the last cell", Field("ab", 3), true, "", Repeat(Right, 5), Field("ab", 3),
       2},
      {"home", Field("abc", 6), true, "", Keys{End, Home}.all, Field("abc", 6), 0},
      {"end on a blank field", Field("", 5), true, "", Keys{Right, Right, End}.all, Field("", 5),
       0},
      {"end after the last non-blank", Field("a b", 6), true, "", Keys{End}.all, Field("a b", 6),
       3},
      {"end on a filled last cell gives the full state", "abcd", true, "", Keys{End, "x"}.all,
       "abcd", 4},
      {"ctrl-t deletes the word under the cursor and the blanks after it",
       Field("abc   def ghi", 14), true, "", Keys{Repeat(Right, 6), CtrlT}.all,
       Field("abc   ghi", 14), 6},
      {"ctrl-t on blanks deletes them, the next word and its blanks", Field("ab   cd ef", 12), true,
       "", Keys{Right, Right, CtrlT}.all, Field("abef", 12), 2},
      {"ctrl-t in the full state does nothing", "ab c", true, "", Keys{End, CtrlT}.all, "ab c", 4},
      {"word right to the next word", Field("abc def", 8), true, "", Keys{CtrlRight}.all,
       Field("abc def", 8), 4},
      {"word right with no word following goes to the last cell", Field("abc", 6), true, "",
       Keys{CtrlRight}.all, Field("abc", 6), 5},
      {"word right in a word reaching the last cell", "abcde", true, "", Keys{CtrlRight}.all,
       "abcde", 3},
      {"word right in the full state does nothing", "abcd", true, "", Keys{End, CtrlRight}.all,
       "abcd", 4},
      {"word left from inside a word", Field("abc def", 8), true, "",
       Keys{CtrlRight, Right, CtrlLeft}.all, Field("abc def", 8), 4},
      {"word left from a word's first character", Field("abc def", 8), true, "",
       Keys{CtrlRight, CtrlLeft}.all, Field("abc def", 8), 0},
      {"word left from blanks", Field("ab   cd", 8), true, "",
       Keys{Right, Right, Right, CtrlLeft}.all, Field("ab   cd", 8), 0},
      {"word left from the full state", "ab cd", true, "", Keys{End, CtrlLeft}.all, "ab cd", 3},
      {"alt-y blanks the field", Field("abc", 5), true, "", Keys{Right, AltY}.all, Field("", 5), 0},
      {"copy, clear and paste give the text back", Field("abc", 6), true, "",
       Keys{AltC, AltY, AltP}.all, Field("abc", 6), 0},
      {"paste in insert mode goes in at the cursor", Field("ad", 8), true, "bc",
       Keys{Right, AltP}.all, Field("abcd", 8), 1},
      {"paste in insert mode beyond the text follows it directly", Field("ab", 8), true, "xy",
       Keys{Repeat(Right, 4), AltP}.all, Field("abxy", 8), 4},
      {"paste in overwrite mode replaces", Field("abcdef", 8), false, "XY", Keys{Right, AltP}.all,
       Field("aXYdef", 8), 1},
      {"paste in overwrite mode beyond the text", Field("ab", 8), false, "xy",
       Keys{Repeat(Right, 4), AltP}.all, Field("ab  xy", 8), 4},
      {"paste is cut at the field's width", Field("abcd", 5), true, "XYZ", Keys{AltP}.all, "XYZab",
       0},
      {"alt-backspace shows the text of the start again", Field("abc", 6), true, "",
       Keys{"xy", Del, End, "z", AltBackspace}.all, Field("abc", 6), 5},
      {"control characters are ignored", Field("ab", 4), true, "",
       Keys{Character(1), Character(7), Character(31), Right}.all, Field("ab", 4), 1},
      {"unknown extended keys are ignored", Field("ab", 4), true, "",
       Keys{Extended(0x3C), Extended(0x49), Extended(0x44), Right}.all, Field("ab", 4), 1},
      {"left from the full state of a one-cell field", Field("", 1), true, "", Keys{"a", Left}.all,
       "a", 0},
      {"backspace over a blank in the full state of a one-cell field", Field("", 1), true, "",
       Keys{" ", Backspace}.all, " ", 0},
      {"characters 128 to 255 are typed", Field("", 3), true, "",
       Keys{Character(0x84), Character(0xFF)}.all, Field("\x84\xFF", 3), 2},
  };
  for (const auto& c : cases) {
    InsertMode = c.insert_mode;
    // Set for each case, since Alt-C in an earlier case leaves its text here.
    EditClipboard = c.clipboard;
    FieldEdit edit(c.start, true);
    for (const KeyPress& press : c.keys) {
      // No key in the table ends the editing or asks for help, so each press has to give Continue,
      // the ignored and refused ones included.
      EXPECT_EQ(edit.ApplyKey(press), EditStep::Continue) << c.name;
    }
    EXPECT_EQ(edit.Cells(), c.cells) << c.name;
    EXPECT_EQ(edit.CursorIndex(), c.cursor) << c.name;
  }
}

// The typed text must survive the ending key, even Esc: FieldEdit only reports the end, and
// dropping the text is left to the prompt.
TEST_F(FieldEditTest, EndingKeysFinishWithTheirCharacter) {
  struct Case {
    const char* name;
    KeyPress key;
    std::uint8_t end_character;
  };
  const Case cases[] = {
      {"enter", Enter, 13},         {"tab", Tab, 9},       {"cursor down", Down, 9},
      {"shift-tab", ShiftTab, 15},  {"cursor up", Up, 15}, {"alt-s", AltS, 0},
      {"ctrl-enter", CtrlEnter, 0}, {"esc", Esc, 27},
  };
  for (const auto& c : cases) {
    FieldEdit edit(Field("ab", 5), false);
    // The cursor starts at 0 in insert mode, so the c goes in front of "ab"; the two blanks left
    // at the end are what TrimmedText removes.
    edit.ApplyKey(Character('c'));
    EXPECT_EQ(edit.ApplyKey(c.key), EditStep::Finish) << c.name;
    EXPECT_EQ(edit.EndCharacter(), c.end_character) << c.name;
    EXPECT_EQ(edit.TrimmedText(), "cab") << c.name;
  }
}

TEST_F(FieldEditTest, InsSwitchesTheModeForLaterFields) {
  FieldEdit first(Field("abc", 5), true);
  first.ApplyKey(Ins);
  EXPECT_FALSE(InsertMode);
  // A new editor can know the mode only through the global: overwrite replaces the a of "abc",
  // where insert would give "xabc".
  FieldEdit second(Field("abc", 5), true);
  second.ApplyKey(Character('x'));
  EXPECT_EQ(second.Cells(), Field("xbc", 5));
  second.ApplyKey(Ins);
  EXPECT_TRUE(InsertMode);
}

TEST_F(FieldEditTest, ClipboardOutlivesTheField) {
  FieldEdit first(Field("hello", 8), true);
  first.ApplyKey(AltC);
  FieldEdit second(Field("", 8), true);
  second.ApplyKey(AltP);
  EXPECT_EQ(second.Cells(), Field("hello", 8));
  // Alt-C leaves out the field's trailing blanks: 5 characters are kept from 8 cells.
  EXPECT_EQ(EditClipboard, "hello");
}

TEST_F(FieldEditTest, F1AsksForHelpOnlyWhereAllowed) {
  FieldEdit with_help(Field("", 4), true);
  EXPECT_EQ(with_help.ApplyKey(F1), EditStep::ShowHelp);
  FieldEdit without_help(Field("", 4), false);
  // Where help is not allowed, F1 counts as a key without meaning and the editing goes on.
  EXPECT_EQ(without_help.ApplyKey(F1), EditStep::Continue);
}

// EditLine on a headless console, inside a prompt window like the go-to
// prompt's: on 80 x 25 the window's inside starts at column 27, row 12.
class EditLineTest : public FieldEditTest {
 protected:
  void SetUp() override {
    FieldEditTest::SetUp();
    // The window layer needs its console before a window can be opened on it; EditLine then counts
    // its column and row from this window's inside.
    screen::InitWindows(console_);
    screen::OpenWindow(29, 2, 0, 0x8F, "");
  }
  testkit::RecordingConsole console_{80, 25};
};

// The inside's first cell in screen coordinates, counted from 1. Window column x is screen column
// InsideLeft + x - 1, so a field at column 3 starts at 29. Line() gives a string indexed from 0,
// where the same cell is 28, hence InsideLeft + 1 in substr but InsideLeft + 2 in At() and
// CursorX.
constexpr int InsideLeft = 27, InsideTop = 12;

TEST_F(EditLineTest, EditsTheProposedTextInPlace) {
  screen::WriteAt(3, 1, "ab", 0x8F);  // the caller proposes "ab" in a field of 6 at column 3
  console_.PressKeys({End, Character('c'), Home, Enter});
  EXPECT_EQ(EditLine(3, 1, 0x0F, 6, false), "abc\r");
  EXPECT_FALSE(EditLeave);

  // Snapshots are numbered by the key about to be read, from 1, so this one shows the field as
  // EditLine first painted it.
  const auto& first = console_.SnapshotBeforeKey(1);
  EXPECT_EQ(first.Line(InsideTop).substr(InsideLeft + 1, 6), "ab    ");
  for (int j = 0; j < 6; ++j)
    EXPECT_EQ(first.At(InsideLeft + 2 + j, InsideTop).Attribute, 0x0F) << "cell " << j;
  // The field covers columns 29 to 34; column 35 must keep the window's colour, or EditLine has
  // painted past its width.
  EXPECT_EQ(first.At(InsideLeft + 8, InsideTop).Attribute, 0x8F);  // the cell after the field
  EXPECT_EQ(first.CursorX, InsideLeft + 2);
  EXPECT_EQ(console_.SnapshotBeforeKey(2).CursorX, InsideLeft + 4);  // End: after "ab"
  EXPECT_EQ(console_.SnapshotBeforeKey(3).Line(InsideTop).substr(InsideLeft + 1, 6), "abc   ");
  EXPECT_EQ(console_.SnapshotBeforeKey(3).CursorX, InsideLeft + 5);
  EXPECT_EQ(console_.SnapshotBeforeKey(4).CursorX, InsideLeft + 2);  // Home
  EXPECT_TRUE(console_.GetCursorShape().Hidden);
  EXPECT_EQ(console_.CurrentAttribute(), 0x0F);
}

// The field starts at screen column 48. Six characters bring the cursor index to 6, which would be
// column 54, outside the field; it has to be shown on column 53 instead. The 7 is then refused and
// the cells stay as they were.
TEST_F(EditLineTest, FullFieldShowsTheCursorOnItsLastCell) {
  console_.TypeText("123456");
  console_.PressKeys({Character('7'), Enter});
  EXPECT_EQ(EditLine(22, 1, 0x0F, 6, false), "123456\r");
  EXPECT_EQ(console_.SnapshotBeforeKey(7).CursorX, InsideLeft + 21 + 5);
  EXPECT_EQ(console_.SnapshotBeforeKey(8).Line(InsideTop).substr(InsideLeft + 20, 6), "123456");
}

TEST_F(EditLineTest, EndingKeysAndTheLeaveFlag) {
  struct Case {
    const char* name;
    KeyPress key;
    std::string result;
    bool leave;
  };
  // The results ending in character 0 need the explicit length 3, because a string built from the
  // literal alone would stop at that character.
  const Case cases[] = {
      {"enter", Enter, "42\r", false},
      {"tab", Tab, "42\t", false},
      {"cursor down", Down, "42\t", false},
      {"shift-tab", ShiftTab, "42\x0F", false},
      {"cursor up", Up, "42\x0F", false},
      {"esc", Esc, "42\x1B", true},
      {"alt-s", AltS, std::string("42\0", 3), true},
      {"ctrl-enter", CtrlEnter, std::string("42\0", 3), true},
  };
  for (const auto& c : cases) {
    EditLeave = !c.leave;  // EditLine must set or clear it itself
    console_.TypeText("42");
    console_.PressKeys({c.key});
    EXPECT_EQ(EditLine(22, 1, 0x0F, 6, false), c.result) << c.name;
    EXPECT_EQ(EditLeave, c.leave) << c.name;
    // The field's text is whatever stands in its cells, so a "42" left behind would be edited
    // again and the next case would return "4242".
    screen::FillArea(22, 1, 27, 1, 0x8F, ' ');  // an empty field for the next case
  }
}

TEST_F(EditLineTest, CursorShapeFollowsTheModeIntoTheNextPrompt) {
  const screen::CursorShape insert{12, 13, false}, overwrite{1, 12, false};
  console_.PressKeys({Ins, Enter});
  EditLine(22, 1, 0x0F, 6, false);
  EXPECT_EQ(console_.SnapshotBeforeKey(1).Shape, insert);
  EXPECT_EQ(console_.SnapshotBeforeKey(2).Shape, overwrite);

  // The console goes on counting keys across calls: x, Ins and Enter are keys 3, 4 and 5. That is
  // why the snapshots below start at 3.
  console_.PressKeys({Character('x'), Ins, Enter});  // the next prompt starts in overwrite mode
  screen::WriteAt(22, 1, "abc", 0x8F);
  EXPECT_EQ(EditLine(22, 1, 0x0F, 6, false), "xbc\r");
  EXPECT_EQ(console_.SnapshotBeforeKey(3).Shape, overwrite);
  EXPECT_EQ(console_.SnapshotBeforeKey(5).Shape, insert);
}

TEST_F(EditLineTest, F1ShowsTheKeyHelpAndTheScreenComesBack) {
  console_.PressKeys({F1, Character('q')});  // any key closes the help ...
  console_.TypeAhead(Character('z'));        // ... and keys typed ahead are dropped
  console_.PressKeys({Character('a'), Enter});
  // Only the a arrives: q was used up closing the help and z was thrown away with the waiting
  // keys.
  EXPECT_EQ(EditLine(2, 1, 0x0F, 20, true), "a\r");

  const auto& before = console_.SnapshotBeforeKey(1);
  const auto& help = console_.SnapshotBeforeKey(2);
  // The frame's top line is 49 cells wide: two corners, 20 and 21 line characters, and the 6 of
  // the title. Index 15 is screen column 16.
  EXPECT_EQ(help.Line(4).substr(15, 49),
            "\xC9" + std::string(20, '\xCD') + "[Help]" + std::string(21, '\xCD') + "\xBB")
      << help.Picture();
  const std::pair<int, std::string> lines[] = {
      {6, "Ctrl-\x1A:        Word right"},
      {9, "\x18, Shift TAB:  last field"},
      {18, "Einfg:         Insert mode on/off"},
      {19, "Alt-BackSpace: Undo changes"},
  };
  for (const auto& [row, text] : lines) EXPECT_EQ(help.Line(row).substr(17, text.size()), text);
  EXPECT_EQ(help.At(18, 6).Attribute, 0x5F);
  EXPECT_EQ(help.At(18, 5).Character, ' ');  // the inside's first row stays empty
  EXPECT_TRUE(help.Shape.Hidden);

  const auto& after = console_.SnapshotBeforeKey(4);  // key 3 is the one typed ahead
  // Taken before the a is applied, so the screen, cursor and shape have to match the moment before
  // F1.
  EXPECT_EQ(after.Cells, before.Cells) << after.Picture();
  EXPECT_EQ(after.CursorX, before.CursorX);
  EXPECT_EQ(after.CursorY, before.CursorY);
  EXPECT_EQ(after.Shape, before.Shape);
}

TEST_F(EditLineTest, F1DoesNothingWhereHelpIsNotAllowed) {
  console_.PressKeys({F1, Enter});
  // An empty field still returns its ending character, so a caller can always remove one.
  EXPECT_EQ(EditLine(22, 1, 0x0F, 6, false), "\r");
  EXPECT_EQ(console_.SnapshotBeforeKey(2).Cells, console_.SnapshotBeforeKey(1).Cells);
}

}  // namespace
}  // namespace orvel::front
