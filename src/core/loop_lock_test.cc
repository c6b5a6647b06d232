/*
 * Tests the loop lock. A held LoopTurn keeps other threads out, an Await lets another turn run and
 * takes the lock back on exit, an Await outside any turn leaves the mutex alone, and an Await
 * releases only the innermost turn.
 */
#include "core/loop_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvex::core {
namespace {

// Probes from another thread, because try_lock on a std::mutex the calling thread already holds is
// undefined.
bool taken_by_other_thread(LoopLock& lock) {
  return std::async(std::launch::async, [&lock] {
           if (!lock.mutex().try_lock()) return true;
           lock.mutex().unlock();
           return false;
         }).get();
}

TEST(LoopLockTest, AwaitLetsAnotherHandlerRunAndTakesTheLockBack) {
  LoopLock lock;
  std::promise<void> released, other_done;
  std::thread other([&] {
    released.get_future().wait();
    { LoopTurn turn(lock); }  // would block for ever if Await kept the lock
    other_done.set_value();
  });
  {
    LoopTurn turn(lock);
    EXPECT_TRUE(taken_by_other_thread(lock));
    {
      Await await;
      released.set_value();
      // The other thread has finished its own turn, which it could only take while the Await held
      // the lock open.
      other_done.get_future().wait();
      EXPECT_FALSE(taken_by_other_thread(lock));
    }
    EXPECT_TRUE(taken_by_other_thread(lock));  // back in this handler's hands
  }
  other.join();
  EXPECT_FALSE(taken_by_other_thread(lock));
}

TEST(LoopLockTest, AwaitOutsideAHandlerDoesNothing) {
  LoopLock lock;
  {
    Await await;
    EXPECT_FALSE(taken_by_other_thread(lock));
  }
  std::lock_guard<std::mutex> plain(lock.mutex());  // not a LoopTurn: Await must not touch it
  {
    Await await;
    EXPECT_TRUE(taken_by_other_thread(lock));
  }
}

TEST(LoopLockTest, NestedAwaitsAndTurnsRestoreTheOuterTurn) {
  LoopLock outer, inner;
  LoopTurn first(outer);
  {
    LoopTurn second(inner);
    Await await;  // releases the innermost turn only
    EXPECT_FALSE(taken_by_other_thread(inner));
    EXPECT_TRUE(taken_by_other_thread(outer));
  }
  // With the second turn gone the first turn is current again, so this Await releases the outer
  // lock.
  Await await;
  EXPECT_FALSE(taken_by_other_thread(outer));
}

}  // namespace
}  // namespace orvex::core
