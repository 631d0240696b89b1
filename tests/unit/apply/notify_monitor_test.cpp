// Notifications and the link monitor: who gets what, and when nothing is sent.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "daemon/monitor.h"
#include "daemon/notify.h"
#include "daemon/state.h"
#include "daemon/store.h"

namespace {

using Notify = ApplyTest;
using Monitor = ApplyTest;

LocationProfile named(const std::string &name, int link = LINK_ETHERNET, bool dhcp = false) {
  LocationProfile p;
  lm_new_profile(p);
  lm_set_text(p.ProfileName, name);
  p.LinkType = link;
  p.UseDhcp = dhcp ? 1 : 0;
  return p;
}

// Counts wake-ups of the main loop's condition while it lives.
struct Waiter {
  std::atomic<int> woken{0};
  std::atomic<bool> quit{false};
  std::atomic<bool> waiting{false};
  std::thread th;
  Waiter() {
    th = std::thread([this] {
      std::unique_lock<std::mutex> l(mutex_event);
      while (!quit) {
        waiting = true;
        cond_event.wait(l);
        if (!quit) ++woken;
      }
    });
    while (!waiting)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> l(mutex_event); // the waiter is inside wait()
  }
  ~Waiter() {
    {
      std::lock_guard<std::mutex> l(mutex_event);
      quit = true;
    }
    cond_event.notify_all();
    th.join();
  }
};

} // namespace

TEST_F(Notify, TargetsReachTheirPorts) {
  ApplyProgress ap{};
  post_apply_progress(ap, TARGET_ALL);
  auto all = received();
  ASSERT_EQ(all.size(), 2u); // lm and lmback
  EXPECT_EQ(all[0].code(), MSG_APPLY_PROGRESS);
  EXPECT_EQ(all[0].bytes.size(), 184u);

  post_apply_progress(ap, TARGET_LMBACK);
  lock_screen();
  unlock_screen();
  do_post_mac("0a1b2c3d4e5f");
  update_list();
  auto got = received();
  std::vector<std::pair<int, uint32_t>> seen;
  for (auto &d : got)
    seen.push_back({d.port_kind, d.code()});
  std::vector<std::pair<int, uint32_t>> want = {{2, MSG_APPLY_PROGRESS},
                                                {1, MSG_LOCK_SCREEN},
                                                {1, MSG_UNLOCK_SCREEN},
                                                {2, MSG_NEW_NETWORK},
                                                {1, MSG_LIST_CHANGED}};
  std::sort(seen.begin(), seen.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(seen, want);
  for (auto &d : got) {
    if (d.code() == MSG_NEW_NETWORK) {
      ASSERT_EQ(d.bytes.size(), 20u);
      EXPECT_STREQ(d.bytes.data() + 4, "0a1b2c3d4e5f");
    } else if (d.code() != MSG_APPLY_PROGRESS) {
      EXPECT_EQ(d.bytes.size(), 8u);
    }
  }
}

TEST_F(Notify, StatusChangeNeedsACurrentProfile) {
  int before = syc_PostMsg;
  do_status_change(0);
  do_status_changed_quick(0);
  do_status_changed_quick(1);
  do_status_changed_quick(-1);
  EXPECT_TRUE(received().empty());
  EXPECT_EQ(syc_PostMsg, before);

  // Current on Ethernet, connected, static (no address wait).
  LocationProfile p = named("office");
  set_cur_profile(0, &p);
  set_cur_profile(-1, &p);
  s_link_eth = 2;
  do_status_change(0);
  auto full = received(MSG_FULL_STATUS);
  ASSERT_EQ(full.size(), 2u); // both programs
  ASSERT_EQ(full[0].bytes.size(), 10692u);
  auto m = full[0].as<MsgFullStatus>();
  EXPECT_EQ(lm_get_text(m.status.profile.ProfileName), "office");
  EXPECT_EQ(m.status.AdapterIndex, 0);
  EXPECT_EQ(m.status.adapters[0].Status, 2);
  EXPECT_EQ(syc_PostMsg, before + 1);

  do_status_changed_quick(0);
  auto quick = received(MSG_QUICK_STATUS);
  ASSERT_EQ(quick.size(), 2u);
  auto q = quick[0].as<MsgQuickStatus>();
  EXPECT_EQ(q.status, 2u);
  EXPECT_EQ(lm_get_text(q.ProfileName), "office");
  EXPECT_EQ(syc_PostMsg, before + 2);

  // Cable out: status 0.
  link = 1;
  do_status_changed_quick(0);
  quick = received(MSG_QUICK_STATUS);
  ASSERT_FALSE(quick.empty());
  EXPECT_EQ(quick[0].as<MsgQuickStatus>().status, 0u);
}

TEST_F(Notify, QuickStatusIsSilentInThreeCases) {
  LocationProfile eth = named("office"), wl = named("cafe", LINK_WIRELESS);
  set_cur_profile(0, &eth);
  set_cur_profile(-1, &eth);
  do_status_changed_quick(1); // no profile on the wireless adapter
  set_cur_profile(1, &wl);
  do_status_changed_quick(1); // another profile is the current one
  m_init = 1;
  do_status_changed_quick(0); // still starting up
  EXPECT_TRUE(received().empty());
  m_init = 0;
  do_status_changed_quick(0);
  EXPECT_EQ(received(MSG_QUICK_STATUS).size(), 2u);
}

TEST_F(Monitor, CablePulledWhileConnected) {
  LocationProfile p = named("office");
  set_cur_profile(0, &p);
  set_cur_profile(-1, &p);
  s_link_eth = 2;
  Waiter w;
  link = 1;
  lm_set_linkevent(1, -1);
  EXPECT_EQ(eth_event, 1);
  EXPECT_EQ(eth_os, 1);
  EXPECT_EQ(s_link_eth, 3);
  EXPECT_EQ(s_link, 2); // the situation before the event
  auto quick = received(MSG_QUICK_STATUS);
  ASSERT_EQ(quick.size(), 2u);
  EXPECT_EQ(quick[0].as<MsgQuickStatus>().status, 0u);
  EXPECT_TRUE(WaitFor([&] { return w.woken > 0; }));
  EXPECT_EQ(probe_calls, 0);

  // Nothing changes in the next passes: no message, no wake-up.
  int woken = w.woken;
  lm_set_linkevent(1, -1);
  lm_set_linkevent(1, -1);
  EXPECT_EQ(eth_event, 2);
  EXPECT_TRUE(received().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(w.woken, woken);
}

TEST_F(Monitor, CableBackProbesTheNetwork) {
  // A profile that knows one DHCP server.
  LocationProfile known = named("office", LINK_ETHERNET, true);
  known.MacCount = 1;
  lm_set_text(known.MacEntries[0].Mac, "02aabbccdd01");
  add(known);

  struct Case {
    const char *name;
    std::string mac; // what the probe finds ("" = no answer)
    size_t posts;    // 258 messages
  } cases[] = {{"unknown server", "02aabbccdd99", 1},
               {"known server", "02aabbccdd01", 0},
               {"no answer", "", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> l(mutex_event);
      eth_os = 1;
    }
    probe_mac = c.mac;
    probe_calls = 0;
    Waiter w;
    lm_set_linkevent(0, -1);
    EXPECT_EQ(eth_event, 0);
    EXPECT_EQ(s_link_eth, 2);
    EXPECT_EQ(probe_calls, 1);
    auto macs = received(MSG_NEW_NETWORK);
    ASSERT_EQ(macs.size(), c.posts);
    if (c.posts) {
      EXPECT_EQ(macs[0].port_kind, 2);
      EXPECT_STREQ(macs[0].bytes.data() + 4, c.mac.c_str());
    }
    EXPECT_TRUE(WaitFor([&] { return w.woken > 0; }));
  }
}

TEST_F(Monitor, QualityIsPostedOnChangesAboveFive) {
  LocationProfile p = named("cafe", LINK_WIRELESS);
  set_cur_profile(1, &p);
  set_cur_profile(-1, &p);
  m_quality = 40;
  struct Step {
    int q;
    size_t posts;
  } steps[] = {{44, 0}, {35, 0}, {46, 1}, {46, 0}, {52, 1}};
  for (const auto &s : steps) {
    quality = s.q;
    update_quality();
    auto got = received(MSG_QUALITY);
    ASSERT_EQ(got.size(), s.posts) << "quality " << s.q;
    if (s.posts) {
      EXPECT_EQ(got[0].port_kind, 1);
      EXPECT_EQ(got[0].as<MsgWord>().value, static_cast<uint32_t>(s.q));
    }
  }
  EXPECT_EQ(lm_get_wl_flag(), 0);

  // No wireless profile: not even a reading.
  set_cur_profile(1, nullptr);
  quality_reads = 0;
  update_quality();
  EXPECT_EQ(quality_reads, 0);
}

TEST_F(Monitor, QualityFallingToZero) {
  LocationProfile p = named("cafe", LINK_WIRELESS);
  set_cur_profile(1, &p);
  set_cur_profile(-1, &p);
  {
    std::lock_guard<std::mutex> l(mutex_wl);
    wl_info.flag = 0;
  }
  m_quality = 50;
  quality = 0;
  quality_reads = 0;
  clear_sleeps();
  update_quality();
  EXPECT_EQ(quality_reads, 6); // one reading and five re-reads
  EXPECT_EQ(sleeps(), std::vector<unsigned>(5, 1000));
  EXPECT_EQ(lm_get_wl_flag(), 1);
  auto got = received();
  size_t quick = 0, qual = 0;
  for (auto &d : got) {
    quick += d.code() == MSG_QUICK_STATUS;
    qual += d.code() == MSG_QUALITY;
  }
  EXPECT_EQ(quick, 2u); // the flag changed: the wireless quick status (both ports)
  EXPECT_EQ(qual, 1u);  // 50 -> 0
}

TEST_F(Monitor, BookkeepingOfAnAutomaticProfile) {
  LocationProfile p = named("roam", LINK_AUTO);
  set_cur_profile(-1, &p);
  struct Case {
    int eth, wl; // states before
    int state, adapter;
    int s_link, eth_after, wl_after;
  } cases[] = {
      {3, 1, 0, 0, 6, 2, 1},  // both down, Ethernet comes up
      {3, 0, -1, 1, 5, 3, 1}, // wireless connected, goes down
      {2, 1, -1, 0, 4, 3, 1}, // Ethernet connected, goes down
      {7, 7, 5, 0, 7, 7, 7},  // unknown state: nothing changes
  };
  for (const auto &c : cases) {
    s_link = 7;
    s_link_eth = c.eth;
    s_link_wl = c.wl;
    update_linkstatus(c.state, c.adapter);
    EXPECT_EQ(s_link, c.s_link);
    EXPECT_EQ(s_link_eth, c.eth_after);
    EXPECT_EQ(s_link_wl, c.wl_after);
  }
}

// An automatic profile last seen on Ethernet (the bookkeeping still says
// connected there) whose cable is out: the status is asked on Ethernet
// first (0, no link), then on wireless, where it is connected.
TEST_F(Monitor, StatusOfAnAutomaticProfileFallsBackToWireless) {
  LocationProfile p = named("roam", LINK_AUTO); // static: no address wait
  set_cur_profile(1, &p);
  set_cur_profile(-1, &p);
  link = 1; // no cable
  s_link_eth = 2;
  s_link_wl = 0;
  {
    std::lock_guard<std::mutex> l(mutex_wl);
    wl_info.flag = 0;
  }
  quality = 70;
  ASSERT_EQ(lm_get_at(&p), 0) << "Ethernet is asked first";
  int at = 0;
  EXPECT_EQ(get_cur_status(&p, &at), 0) << "on Ethernet alone: no link";
  at = -1;
  EXPECT_EQ(get_cur_status(&p, &at), 2);
  EXPECT_EQ(at, 1) << "the adapter word ends on wireless";
  // Not connected on wireless either: the last status, the last adapter.
  quality = 0;
  at = -1;
  EXPECT_EQ(get_cur_status(&p, &at), 1);
  EXPECT_EQ(at, 1);
  quality = 70;
  // Another profile on the adapter: 1.
  LocationProfile other = named("other", LINK_WIRELESS);
  set_cur_profile(1, &other);
  at = 1;
  EXPECT_EQ(get_cur_status(&p, &at), 1);
  EXPECT_EQ(get_cur_status(nullptr, &at), 1);
  EXPECT_EQ(at, 0);
}

TEST_F(Monitor, StartAndStopFromSeveralThreads) {
  // The real sleeper for the monitor's 3-second wait: stopping must cut it.
  EXPECT_FALSE(lm_status_thread_running());
  EXPECT_EQ(startStatusThread(), 0);
  EXPECT_EQ(m_bSwitch, 0);
  EXPECT_TRUE(lm_status_thread_running());
  auto t0 = std::chrono::steady_clock::now();
  stopStatusThread();
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(m_bSwitch, 1);
  EXPECT_FALSE(lm_status_thread_running());
  stopStatusThread(); // nothing running: harmless

  std::vector<std::thread> ths;
  for (int i = 0; i < 4; ++i)
    ths.emplace_back([i] {
      for (int k = 0; k < 20; ++k) {
        if ((i + k) % 2)
          startStatusThread();
        else
          stopStatusThread();
      }
    });
  for (auto &t : ths)
    t.join();
  stopStatusThread();
  EXPECT_FALSE(lm_status_thread_running());
  // Every mutex the monitor takes is free again.
  EXPECT_TRUE(mutex_event.try_lock());
  mutex_event.unlock();
  EXPECT_TRUE(mutex_eth.try_lock());
  mutex_eth.unlock();
  EXPECT_TRUE(mutex_wl.try_lock());
  mutex_wl.unlock();
}

// A status request stops the monitor for its duration and starts it again,
// but never in the middle of long work (an apply, a stop, a switching run)
// that stopped it: that work restarts it itself.
TEST_F(Monitor, StatusRequestHoldsTheMonitorWithoutBreakingIntoLongWork) {
  ASSERT_EQ(startStatusThread(), 0);
  lm_monitor_hold();
  EXPECT_FALSE(lm_status_thread_running());
  EXPECT_EQ(m_bSwitch, 1);
  lm_monitor_release();
  EXPECT_TRUE(lm_status_thread_running()) << "idle daemon: started again";

  stopStatusThread();
  lm_monitor_hold();
  lm_monitor_release();
  EXPECT_TRUE(lm_status_thread_running()) << "a stopped monitor is started, as before";

  {
    LongWork apply;
    stopStatusThread(); // the apply takes the adapter down
    lm_monitor_hold();
    lm_monitor_release();
    EXPECT_FALSE(lm_status_thread_running()) << "no pass during the apply";

    lm_monitor_hold();
    EXPECT_EQ(startStatusThread(), 0); // the apply ends while the request runs
    EXPECT_FALSE(lm_status_thread_running());
    lm_monitor_hold(); // a second request at the same time
    lm_monitor_release();
    EXPECT_FALSE(lm_status_thread_running());
    lm_monitor_release();
    EXPECT_TRUE(lm_status_thread_running()) << "the apply's start, made at the last release";

    stopStatusThread(); // a stop command leaves it stopped
    lm_monitor_hold();
    lm_monitor_release();
    EXPECT_FALSE(lm_status_thread_running());
  }
  stopStatusThread();
}

// A status request answered while an apply runs must give the monitor back
// when that apply ends without touching it (an automatic profile with no
// link up, a profile that does not exist): the monitor runs on, and a link
// change is still noticed.
TEST_F(Monitor, StatusRequestDuringAnApplyThatLeavesTheMonitorAlone) {
  add(named("auto", LINK_AUTO, true));
  for (const char *name : {"auto", "nosuch"}) {
    SCOPED_TRACE(name);
    link = 1;                      // no cable
    (void)lm_set_wl_flag_mutex(1); // no wireless network either
    ASSERT_EQ(startStatusThread(), 0);
    {
      // The apply's window: a status request comes from another client
      // while the apply's long-work mark is held.
      LongWork apply;
      (void)call_name(CMD_GETPSTATUS, "");
      Reply r = call_name(CMD_APPLYPFILE, name);
      EXPECT_EQ(r.status(), ST_FAILED);
    }
    EXPECT_TRUE(lm_status_thread_running()) << "the monitor stayed stopped after the apply";
    EXPECT_EQ(m_bSwitch, 0);
    stopStatusThread();
  }
}
