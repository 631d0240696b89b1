// The main loop runs the switching logic after every wake-up of
// cond_event: suspending or resuming switching wakes it (so a suspended
// loop notices at once), but confirming the current state must not, or a
// successful apply by command would start a switching run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "daemon/monitor.h"
#include "daemon/startup.h"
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

// The main loop's wait against a thread that stops and resumes switching
// as fast as it can. No link event is signalled, so the wait must never
// ask for a switching run: a suspension that fell between the loop's test
// of the flag and its wait would be lost, and the resumption after it
// would then start a run.
TEST(MainLoopWakeUp, NoChangeOfTheSuspendFlagIsLost) {
  set_flag_autoswitch(0);
  std::atomic<bool> stop{false}, done{false};
  std::atomic<int> runs{0}, waits{0};
  std::thread loop([&] {
    while (!stop) {
      bool run = lm_main_loop_wait();
      if (run && !stop) ++runs;
      ++waits;
    }
    done = true;
  });
  // Toggle for half a second once the loop waits (at most 5 s in all).
  auto t0 = std::chrono::steady_clock::now();
  auto since = [&] { return std::chrono::steady_clock::now() - t0; };
  while (waits.load() == 0 && since() < std::chrono::seconds(4)) {
    set_flag_autoswitch(-1);
    set_flag_autoswitch(0);
  }
  t0 = std::chrono::steady_clock::now();
  while (since() < std::chrono::milliseconds(500)) {
    set_flag_autoswitch(-1);
    set_flag_autoswitch(0);
  }
  stop = true;
  // A link event ends the wait.
  for (int i = 0; i < 1000 && !done; ++i) {
    lm_signal_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop.join();
  EXPECT_EQ(runs.load(), 0) << "waits: " << waits.load();
  EXPECT_GT(waits.load(), 0);
  EXPECT_EQ(get_flag_autoswitch(), 0);
}

} // namespace

