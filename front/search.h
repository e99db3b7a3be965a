#pragma once

// Find on the browse screen: the text looked for, folded to one case in the
// table's code page, where the next search starts, and the walk through the
// records that looks for it in the fields and the memo texts. Every view that
// finds (F7) or finds next (Shift-F7) keeps its state here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace orvel::front {

// Texts in one case: each character of the code page in upper case as the C
// library maps it (platform::UpperCaseOf), so that "привет" in code page 866
// matches "Привет" and "ü" matches "Ü"; a character whose upper case the
// code page cannot hold stays as it is. A single-byte code page folds through
// a table of 256 bytes made once; a multi-byte one character by character.
class TextFolding {
 public:
  // Code page 437.
  TextFolding();
  explicit TextFolding(const platform::CodePage& code_page);

  // `stored` (bytes in the code page) folded, into `folded`.
  void Fold(std::string_view stored, std::string& folded) const;
  std::string Fold(std::string_view stored) const;

  // True when `wanted` (folded, not empty) occurs in `stored` once folded.
  bool Contains(std::string_view stored, std::string_view wanted) const;

  // True when every byte folds to one byte in its place (a single-byte code
  // page), so that a field's folded bytes lie where its stored ones do.
  bool KeepsBytePlaces() const { return !code_page_.IsMultiByte(); }

 private:
  platform::CodePage code_page_;
  std::array<char, 256> upper_{};  // single-byte code pages
  bool ascii_as_usual_ = true;     // bytes below 0x80 fold as a to z do
  bool folds_high_bytes_ = false;  // some byte from 0x80 on changes
};

// The browse screen's find.
struct SearchState {
  TextFolding Folding;             // of the table shown, made when it is opened
  std::string Wanted;              // the last find not cancelled, folded
  std::int32_t StartField = 1;     // where the next search starts in the current record
  std::int32_t LastHitRecord = 1;  // record of the most recent hit
  std::int32_t HitField = 0;       // the field of that hit (0: none yet)
};

extern SearchState Search;

// Makes the find state new for the table just opened in the code page
// `code_page`: nothing looked for, the next search from the first field.
void StartSearch(const platform::CodePage& code_page);

// Takes `typed` (bytes in the table's code page) as the text to find.
void SetSearchText(std::string_view typed);

// Searches Search.Wanted in the shown fields of the current record from
// Search.StartField on (a memo field: its whole text, when the memo file is
// there), then in the following records up to the last one. A hit leaves the
// table on its record, sets LastHitRecord, HitField and StartField (behind
// the hit) and gives true; no hit leaves the table on LastHitRecord and
// gives false. Draws nothing.
bool FindNextHit();

}  // namespace orvel::front
