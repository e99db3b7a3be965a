#pragma once

// BoundedQueue: items handed from one thread to another, at most a fixed
// number waiting. Push waits for room, Pop for an item. Either side may end
// the hand-over: Close says that no more items come (Pop gives the rest,
// then nothing), Stop ends it at once for both sides (every wait returns,
// the items left stay unused). The export walks hand blocks of records and
// batches of rows between their threads through it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvel::platform {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Adds `item` behind the others once there is room. False, the item not
  // taken, once the queue is closed or stopped.
  bool Push(T item) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return items_.size() < capacity_ || closed_ || stopped_; });
      if (closed_ || stopped_) return false;
      items_.push_back(std::move(item));
    }
    waiting_.notify_one();
    return true;
  }

  // The oldest item, once there is one. Nothing once the queue is stopped,
  // or closed with no item left.
  std::optional<T> Pop() {
    std::optional<T> item;
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [this] { return !items_.empty() || closed_ || stopped_; });
      if (stopped_ || items_.empty()) return std::nullopt;
      item.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    room_.notify_one();
    return item;
  }

  // The newest item, without waiting: nothing when there is none or the
  // queue is stopped. For a producer that does the work of an item itself
  // rather than wait for the consumer.
  std::optional<T> TakeNewest() {
    std::optional<T> item;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_ || items_.empty()) return std::nullopt;
      item.emplace(std::move(items_.back()));
      items_.pop_back();
    }
    room_.notify_one();
    return item;
  }

  // No more items come: Pop gives those left, then nothing; Push fails.
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
    waiting_.notify_all();
  }

  // Ends the hand-over at once: Push fails, Pop gives nothing, both wake.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
    waiting_.notify_all();
  }

  bool Stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }

  // The items waiting now.
  std::size_t Size() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable room_;     // an item was taken, or the queue ended
  std::condition_variable waiting_;  // an item came, or the queue ended
  std::deque<T> items_;
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace orvel::platform
