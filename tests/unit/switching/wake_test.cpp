// The main loop runs the switching logic after every wake-up of
// cond_event: suspending or resuming switching wakes it (so a suspended
// loop notices at once), but confirming the current state must not, or a
// successful apply by command would start a switching run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "daemon/state.h"

namespace {

struct Waiter {
  std::atomic<int> woken{0};
  bool quit = false;
  bool waiting = false;
  std::thread th;
  Waiter() {
    th = std::thread([this] {
      std::unique_lock<std::mutex> l(mutex_event);
      waiting = true;
      while (!quit) {
        cond_event.wait(l);
        if (!quit) ++woken;
      }
    });
    for (;;) {
      std::lock_guard<std::mutex> l(mutex_event);
      if (waiting) break; // and the waiter is inside wait()
    }
  }
  ~Waiter() {
    {
      std::lock_guard<std::mutex> l(mutex_event);
      quit = true;
    }
    cond_event.notify_all();
    th.join();
  }
  int settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return woken;
  }
};

TEST(MainLoopWakeUp, OnlyAChangeOfTheSuspendFlagWakesIt) {
  set_flag_autoswitch(0);
  Waiter w;
  set_flag_autoswitch(0); // an apply while switching is active
  EXPECT_EQ(w.settle(), 0);
  set_flag_autoswitch(-1); // a stop
  EXPECT_EQ(w.settle(), 1);
  set_flag_autoswitch(-1);
  EXPECT_EQ(w.settle(), 1);
  set_flag_autoswitch(0); // resumed by an apply
  EXPECT_EQ(w.settle(), 2);
  EXPECT_EQ(get_flag_autoswitch(), 0);
}

} // namespace
