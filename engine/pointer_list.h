#pragma once

// PointerList: a growable list of item references with a count, a capacity
// (`Limit`) and a growth step (`Delta`). An insertion into a full list grows
// the capacity by Delta places or by half the capacity, whichever is more
// (32, 48, 72 ... with Delta 16), so that filling a list of any length costs
// time in proportion to its length; positions count from 0. A position outside
// the list ends the program with run-time error 213 and leaves the list as it
// was. The base list does not own its items: FreeItem does nothing, so
// FreeAll only empties it; a derived list that owns its items (LineList)
// releases them in FreeItem.

#include <cstdint>
#include <vector>

namespace orvel::engine {

class PointerList {
 public:
  // The largest capacity a list takes.
  static constexpr std::int32_t MaxLimit = 134217728;

  // An empty list with room for `limit` items that grows by `delta` places.
  PointerList(std::int32_t limit, std::int32_t delta);
  // Frees every item (FreeItem) and the array.
  virtual ~PointerList();
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  // Ends the program with run-time error `code` (the list reports only 213,
  // position out of range, with info 0).
  [[noreturn]] virtual void Error(int code, std::int32_t info);
  // Releases `item` when the list owns its items; nothing in the base list.
  virtual void FreeItem(void* item);
  // The position of the first item identical to `item`, or -1.
  virtual std::int32_t IndexOf(const void* item) const;
  // Appends `item` (AtInsert at position Count).
  virtual void Insert(void* item);
  // Sets the capacity to `limit`, raised to Count when below it and lowered to
  // MaxLimit when above it. Items and their order are kept.
  virtual void SetLimit(std::int32_t limit);

  // The item at `position`; error 213 outside 0..Count-1.
  void* At(std::int32_t position) const;
  // Removes the item at `position` without freeing it; error 213 outside 0..Count-1.
  void AtDelete(std::int32_t position);
  // Inserts `item` before `position` (Count appends); error 213 outside
  // 0..Count. A full list first grows by Delta places or half its capacity.
  void AtInsert(std::int32_t position, void* item);
  // Removes `item` without freeing it; error 213 when it is not in the list.
  void Delete(const void* item);
  // FreeItem for every item in ascending position, then Count becomes 0. The
  // capacity stays.
  void FreeAll();

  std::int32_t Count() const { return count_; }
  std::int32_t Limit() const { return limit_; }
  std::int32_t Delta() const { return delta_; }

 private:
  std::vector<void*> items_;
  std::int32_t count_ = 0;
  std::int32_t limit_ = 0;
  std::int32_t delta_ = 0;
};

}  // namespace orvel::engine
