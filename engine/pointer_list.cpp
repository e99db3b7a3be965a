#include "engine/pointer_list.h"

#include <algorithm>

#include "engine/run_error.h"

namespace orvel::engine {
PointerList::PointerList(std::int32_t limit, std::int32_t delta) : delta_(delta) {
  SetLimit(limit);
}

PointerList::~PointerList() {
  // A virtual call here reaches only this level, so a derived list frees its
  // own items in its destructor.
  FreeAll();
}

void PointerList::Error(int code, std::int32_t /*info*/) { EndWithRunError(code); }

void PointerList::FreeItem(void* /*item*/) {}

std::int32_t PointerList::IndexOf(const void* item) const {
  for (std::int32_t i = 0; i < count_; ++i) {
    if (items_[static_cast<std::size_t>(i)] == item) return i;
  }
  return -1;
}

void PointerList::Insert(void* item) { AtInsert(count_, item); }

void PointerList::SetLimit(std::int32_t limit) {
  limit = std::clamp(limit, count_, MaxLimit);
  if (limit == limit_) return;
  std::vector<void*> items(static_cast<std::size_t>(limit), nullptr);
  std::copy_n(items_.begin(), count_, items.begin());
  items_ = std::move(items);
  limit_ = limit;
}

void* PointerList::At(std::int32_t position) const {
  if (position < 0 || position >= count_) {
    const_cast<PointerList*>(this)->Error(ListIndexOutOfRange, 0);
  }
  return items_[static_cast<std::size_t>(position)];
}

void PointerList::AtDelete(std::int32_t position) {
  if (position < 0 || position >= count_) Error(ListIndexOutOfRange, 0);
  std::copy(items_.begin() + position + 1, items_.begin() + count_, items_.begin() + position);
  --count_;
  items_[static_cast<std::size_t>(count_)] = nullptr;
}

void PointerList::AtInsert(std::int32_t position, void* item) {
  if (position < 0 || position > count_) Error(ListIndexOutOfRange, 0);
  if (count_ == limit_) {
    // Growing by half the capacity at least keeps a long run of insertions
    // linear: a fixed step alone copies the whole list every few items.
    SetLimit(limit_ + std::max({delta_, limit_ / 2, 1}));
    if (count_ == limit_) Error(ListIndexOutOfRange, 0);  // MaxLimit reached
  }
  std::copy_backward(items_.begin() + position, items_.begin() + count_,
                     items_.begin() + count_ + 1);
  items_[static_cast<std::size_t>(position)] = item;
  ++count_;
}

void PointerList::Delete(const void* item) { AtDelete(IndexOf(item)); }

void PointerList::FreeAll() {
  for (std::int32_t i = 0; i < count_; ++i) FreeItem(At(i));
  std::fill(items_.begin(), items_.end(), nullptr);
  count_ = 0;
}

}  // namespace orvel::engine
