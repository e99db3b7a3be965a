/*
 * Looks for a text in the fields and memos of the current table without regard to case. A folding
 * made for the table's code page brings the wanted text and the stored bytes to upper case, and a
 * plain byte search compares them. The shared Search state joins the steps: StartSearch sets the
 * folding, SetSearchText folds the typed text with it, and FindNextHit walks on from the stored
 * field. Fields whose bytes stay in place are compared inside a record folded once, the others one
 * at a time.
 */
#include "front/search.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/table_slots.h"
#include "front/viewer.h"
#include "platform/ascii_case.h"
#include "platform/locale.h"
#include "platform/signals.h"

namespace orvel::front {

SearchState Search;

TextFolding::TextFolding() : TextFolding(platform::CodePage::Console()) {}

TextFolding::TextFolding(const platform::CodePage& code_page) : code_page_(code_page) {
  // The table of bytes stays unfilled for a multi-byte code page; Fold takes its other branch
  // there and does not read it.
  if (code_page_.IsMultiByte()) return;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = code_page_.CharacterOf(static_cast<std::uint8_t>(byte));
    const char32_t upper = platform::UpperCaseOf(character);
    std::optional<std::string> stored;
    if (upper != character) stored = code_page_.Encode(upper);
    // The capital is used only if it takes exactly one byte, which keeps lengths equal. In code
    // page 437 "ÿ" stays as it is, since that page has no "Ÿ".
    const char folded = stored && stored->size() == 1 ? (*stored)[0] : static_cast<char>(byte);
    upper_[static_cast<std::size_t>(byte)] = folded;
    // One byte below 0x80 that folds differently from plain ASCII turns the fast loop off for the
    // whole code page.
    if (byte < 0x80 && folded != platform::UpperAscii(static_cast<char>(byte)))
      ascii_as_usual_ = false;
    if (byte >= 0x80 && folded != static_cast<char>(byte)) folds_high_bytes_ = true;
  }
}

// `stored` must not view `folded`, which is cleared or resized before the bytes are read.
void TextFolding::Fold(std::string_view stored, std::string& folded) const {
  if (code_page_.IsMultiByte()) {
    folded.clear();
    const auto characters = code_page_.Characters(stored);
    std::size_t at = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      const auto& character = characters[i];
      const std::string_view bytes = stored.substr(at, character.Bytes);
      at += character.Bytes;
      // A sequence that stores several characters (a letter and its accent) stays whole.
      const bool whole = i + 1 < characters.size() && characters[i + 1].Bytes == 0;
      const char32_t upper = platform::UpperCaseOf(character.CodePoint);
      std::optional<std::string> changed;
      if (!whole && character.Bytes > 0 && upper != character.CodePoint)
        changed = code_page_.Encode(upper);
      // A capital may take more or fewer bytes than its small letter, so offsets into the stored
      // text do not hold in the folded one.
      folded += changed ? std::string_view(*changed) : bytes;
    }
    folded += stored.substr(at);  // a character cut off at the end
    return;
  }
  folded.resize(stored.size());
  if (!ascii_as_usual_) {
    std::transform(stored.begin(), stored.end(), folded.begin(),
                   [this](char c) { return upper_[static_cast<std::uint8_t>(c)]; });
    return;
  }
  // The letters a to z in a loop without branches that the compiler
  // vectorises; the table only for texts that hold bytes from 0x80 on.
  std::transform(stored.begin(), stored.end(), folded.begin(),
                 [](char c) { return platform::UpperAscii(c); });
  if (!folds_high_bytes_) return;
  // The bits of all bytes are collected without a branch. "ab" gives 0x61 | 0x62 = 0x63, the top
  // bit is clear, and the second pass is skipped.
  unsigned char all_bits = 0;
  for (const char c : stored) all_bits |= static_cast<unsigned char>(c);
  if ((all_bits & 0x80) == 0) return;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(stored[i]);
    if (byte >= 0x80) folded[i] = upper_[byte];
  }
}

std::string TextFolding::Fold(std::string_view stored) const {
  std::string folded;
  Fold(stored, folded);
  return folded;
}

bool TextFolding::Contains(std::string_view stored, std::string_view wanted) const {
  // An empty text would be found at once in every field, so it counts as no hit. The factor 4
  // leaves room for folding that lengthens a text: two stored bytes are still tried against eight
  // wanted ones, not against nine.
  if (wanted.empty() || wanted.size() > stored.size() * 4) return false;
  // Kept between calls so that its memory is reused from field to field.
  thread_local std::string folded;
  Fold(stored, folded);
  return folded.find(wanted) != std::string::npos;
}

void StartSearch(const platform::CodePage& code_page) {
  Search = SearchState{};
  Search.Folding = TextFolding(code_page);
}

// Folds with the current table's folding, so StartSearch must come first; it would also clear the
// text set here.
void SetSearchText(std::string_view typed) { Search.Wanted = Search.Folding.Fold(typed); }

bool FindNextHit() {
  engine::SetReadAhead(true);
  const std::int32_t field_count = ShownFieldCount();
  const std::int32_t record_count = engine::RecordCount();
  // Where each field's stored bytes are in the record, for the fields whose
  // text they are (none when the table marks values NULL): the record is then
  // folded once and those fields are looked at in place. A memo field is
  // looked at in its memo's text, not in the block number it stores.
  std::vector<std::uint32_t> offsets(static_cast<std::size_t>(field_count) + 1, 0);
  std::vector<bool> memos(static_cast<std::size_t>(field_count) + 1, false);
  bool marks_nulls = false;
  // Runs over all fields, because ShownFieldCount leaves out the NullFlags fields at the end, and
  // those are what tells that the table marks NULLs.
  for (std::int32_t i = 1; i <= engine::FieldCount(); ++i) {
    const auto field = static_cast<std::uint16_t>(i);
    const auto form = engine::FieldValueForm(field);
    marks_nulls = marks_nulls || form == engine::ValueForm::NullFlags;
    if (i > field_count) continue;
    if (engine::FieldType(field) == 'M') {
      memos[static_cast<std::size_t>(i)] = true;
    } else if (engine::IsStoredForm(form)) {
      offsets[static_cast<std::size_t>(i)] = engine::FieldOffset(field);
    }
  }
  const TextFolding& folding = Search.Folding;
  // An offset of 0 sends a field through Contains on its own bytes.
  if (marks_nulls || !folding.KeepsBytePlaces()) std::fill(offsets.begin(), offsets.end(), 0);
  const bool fold_records =
      std::any_of(offsets.begin(), offsets.end(), [](auto o) { return o > 0; });
  const std::string_view wanted = Search.Wanted;
  std::string folded_record;
  std::string memo_text;
  bool found = false;
  for (;;) {
    if (fold_records) folding.Fold(engine::RecordBytes(), folded_record);
    // After a hit in the last field StartField is field_count + 1, so this loop does nothing and
    // the search goes on with the next record.
    for (std::int32_t i = Search.StartField; i <= field_count && !found; ++i) {
      const auto field = static_cast<std::uint16_t>(i);
      const std::uint32_t offset = offsets[static_cast<std::size_t>(i)];
      if (memos[static_cast<std::size_t>(i)]) {
        // Without the memo file the page shows no memo text: nothing to find.
        if (!Browse.MemoFileFound) continue;
        // The pieces are joined before the search, since a hit may lie across two of them.
        memo_text.clear();
        engine::LoadMemoText(field, [&memo_text](std::string_view piece) { memo_text += piece; });
        found = folding.Contains(memo_text, wanted);
      } else if (offset > 0) {
        // Cut to the field's own bytes, so that a match cannot run from one field into the next.
        found = !wanted.empty() && std::string_view(folded_record)
                                           .substr(offset, engine::FieldLength(field))
                                           .find(wanted) != std::string_view::npos;
      } else {
        found = folding.Contains(engine::FieldBytes(field), wanted);
      }
      if (found) {
        Search.LastHitRecord = engine::RecordNumber();
        Search.HitField = i;
        Search.StartField = i + 1;
      }
    }
    if (found) break;
    Search.StartField = 1;
    if (engine::RecordNumber() >= record_count) break;
    engine::SkipRecords(1);
    if (engine::AtEof()) break;
    // Asked once a record, so that a signal can end a long search.
    platform::EndIfSignalled();
  }
  engine::SetReadAhead(false);
  if (!found) engine::GoToRecord(Search.LastHitRecord);
  return found;
}

}  // namespace orvel::front
