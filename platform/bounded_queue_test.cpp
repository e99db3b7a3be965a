#include "platform/bounded_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvel::platform {
namespace {

TEST(BoundedQueue, HandsItemsOverInOrderAndTheNewestBack) {
  BoundedQueue<std::unique_ptr<int>> queue(4);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(queue.Push(std::make_unique<int>(i)));
  EXPECT_EQ(queue.Size(), 4U);
  EXPECT_EQ(**queue.TakeNewest(), 4);
  EXPECT_EQ(**queue.Pop(), 1);
  EXPECT_EQ(**queue.Pop(), 2);
  EXPECT_EQ(**queue.TakeNewest(), 3);
  EXPECT_FALSE(queue.TakeNewest()) << "empty: no wait, nothing";

  // Closed: what is left still comes, then nothing; no more goes in.
  EXPECT_TRUE(queue.Push(std::make_unique<int>(5)));
  queue.Close();
  EXPECT_FALSE(queue.Push(std::make_unique<int>(6)));
  EXPECT_EQ(**queue.Pop(), 5);
  EXPECT_FALSE(queue.Pop());
  EXPECT_FALSE(queue.Stopped());

  // Stopped: the items left are not handed over.
  BoundedQueue<int> stopped(2);
  EXPECT_TRUE(stopped.Push(1));
  stopped.Stop();
  EXPECT_TRUE(stopped.Stopped());
  EXPECT_FALSE(stopped.Pop());
  EXPECT_FALSE(stopped.TakeNewest());
  EXPECT_FALSE(stopped.Push(2));
}

// A producer and a consumer on two threads: every item arrives once, in
// order, and the producer never runs more than the capacity ahead.
TEST(BoundedQueue, TwoThreadsKeepOrderAndTheBound) {
  constexpr int Count = 20000;
  constexpr std::size_t Capacity = 3;
  BoundedQueue<int> queue(Capacity);
  std::atomic<int> pushed = 0;
  std::thread producer([&] {
    for (int i = 0; i < Count && queue.Push(i); ++i) pushed.store(i + 1);
    queue.Close();
  });
  int popped = 0;
  int out_of_order = 0;
  int ahead_most = 0;
  std::size_t size_most = 0;
  while (const auto item = queue.Pop()) {
    if (*item != popped) ++out_of_order;
    ++popped;
    ahead_most = std::max(ahead_most, pushed.load() - popped);
    size_most = std::max(size_most, queue.Size());
    if (popped % 1000 == 0) std::this_thread::yield();  // let the producer fill the queue
  }
  producer.join();
  EXPECT_EQ(popped, Count);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_LE(ahead_most, static_cast<int>(Capacity));
  EXPECT_LE(size_most, Capacity);
}

// Stop from the consumer's side wakes a producer that waits for room; stop
// from the producer's side wakes a consumer that waits for an item.
TEST(BoundedQueue, StopFromEitherSideEndsTheOthersWait) {
  {
    BoundedQueue<int> queue(2);
    std::atomic<int> refused_at = -1;
    std::thread producer([&] {
      for (int i = 0;; ++i) {
        if (!queue.Push(i)) {
          refused_at = i;
          return;
        }
      }
    });
    // The consumer takes a few, then gives up while the producer waits.
    std::vector<int> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(*queue.Pop());
    queue.Stop();
    producer.join();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_GE(refused_at.load(), 5);
    EXPECT_LE(refused_at.load(), 5 + 2) << "at most the capacity beyond what was taken";
  }
  {
    BoundedQueue<int> queue(2);
    std::vector<int> taken;
    std::thread consumer([&] {
      while (const auto item = queue.Pop()) taken.push_back(*item);
    });
    EXPECT_TRUE(queue.Push(7));
    // The producer gives up; the consumer, waiting or about to, ends.
    queue.Stop();
    consumer.join();
    EXPECT_LE(taken.size(), 1U);
    EXPECT_FALSE(queue.Push(8));
  }
  {
    // Close from the producer's side: the consumer gets every item first.
    BoundedQueue<int> queue(2);
    std::vector<int> taken;
    std::thread consumer([&] {
      while (const auto item = queue.Pop()) taken.push_back(*item);
    });
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(queue.Push(i));
    queue.Close();
    consumer.join();
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
}

}  // namespace
}  // namespace orvel::platform
