#pragma once

// Key bytes and scan codes of the console's keyboard protocol. GetKey gives
// one byte per call: a character key gives its code page 437 byte; an
// extended key (function, cursor, Alt and Ctrl combinations) gives 0, and the
// next call gives its scan code. The grey cursor keys give the keypad's codes.

#include <cstdint>

namespace orvel::screen {

// Character keys.
inline constexpr std::uint8_t KeyBackspace = 8;
inline constexpr std::uint8_t KeyTab = 9;
inline constexpr std::uint8_t KeyCtrlEnter = 10;  // typed as Ctrl-J on a terminal
inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyCtrlT = 20;
inline constexpr std::uint8_t KeyEsc = 27;

// The byte GetKey gives first for an extended key.
inline constexpr std::uint8_t KeyExtended = 0;

// Scan codes, given after KeyExtended.
inline constexpr std::uint8_t ScanShiftTab = 0x0F;
inline constexpr std::uint8_t ScanAltBackspace = 0x0E;
inline constexpr std::uint8_t ScanF1 = 0x3B;
inline constexpr std::uint8_t ScanF2 = 0x3C;
inline constexpr std::uint8_t ScanF3 = 0x3D;
inline constexpr std::uint8_t ScanF4 = 0x3E;
inline constexpr std::uint8_t ScanF5 = 0x3F;
inline constexpr std::uint8_t ScanF6 = 0x40;
inline constexpr std::uint8_t ScanF7 = 0x41;
inline constexpr std::uint8_t ScanF8 = 0x42;
inline constexpr std::uint8_t ScanF9 = 0x43;
inline constexpr std::uint8_t ScanF10 = 0x44;
inline constexpr std::uint8_t ScanHome = 0x47;
inline constexpr std::uint8_t ScanUp = 0x48;
inline constexpr std::uint8_t ScanPgUp = 0x49;
inline constexpr std::uint8_t ScanLeft = 0x4B;
inline constexpr std::uint8_t ScanRight = 0x4D;
inline constexpr std::uint8_t ScanEnd = 0x4F;
inline constexpr std::uint8_t ScanDown = 0x50;
inline constexpr std::uint8_t ScanPgDn = 0x51;
inline constexpr std::uint8_t ScanIns = 0x52;
inline constexpr std::uint8_t ScanDel = 0x53;
inline constexpr std::uint8_t ScanShiftF1 = 0x54;  // Shift-F1 to Shift-F10: 0x54 to 0x5D
inline constexpr std::uint8_t ScanShiftF7 = 0x5A;
inline constexpr std::uint8_t ScanCtrlF1 = 0x5E;  // Ctrl-F1 to Ctrl-F10: 0x5E to 0x67
inline constexpr std::uint8_t ScanAltF1 = 0x68;   // Alt-F1 to Alt-F10: 0x68 to 0x71
inline constexpr std::uint8_t ScanCtrlLeft = 0x73;
inline constexpr std::uint8_t ScanCtrlRight = 0x74;
inline constexpr std::uint8_t ScanF11 = 0x85;
inline constexpr std::uint8_t ScanF12 = 0x86;
inline constexpr std::uint8_t ScanAltY = 0x15;
inline constexpr std::uint8_t ScanAltP = 0x19;
inline constexpr std::uint8_t ScanAltS = 0x1F;
inline constexpr std::uint8_t ScanAltC = 0x2E;
// Not a key: the console gives it once after the screen changed its size
// (Console::Columns and Rows tell the new one). No PC key has this code.
inline constexpr std::uint8_t ScanResize = 0xFF;

// The scan code of Alt with a letter ("a" to "z" or "A" to "Z"), or 0 for
// any other character.
constexpr std::uint8_t AltLetterScan(char letter) {
  // The scan codes of the letter keys, in alphabetical order.
  constexpr std::uint8_t scans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') return scans[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return scans[letter - 'A'];
  return 0;
}

// One key press as a console backend delivers it: a character (Scan 0), or
// an extended key (Character 0, Scan its scan code). GetKey turns an
// extended press into the two bytes 0 and Scan.
struct KeyPress {
  std::uint8_t Character = 0;
  std::uint8_t Scan = 0;
  bool IsExtended() const { return Character == 0; }
  bool operator==(const KeyPress&) const = default;
};

// A press of a character key (any byte but 0).
constexpr KeyPress Character(std::uint8_t character) { return KeyPress{character, 0}; }

// A press of an extended key with the given scan code.
constexpr KeyPress Extended(std::uint8_t scan) { return KeyPress{0, scan}; }

}  // namespace orvel::screen
