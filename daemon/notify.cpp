/*
 * Builds the daemon's notification records and posts them with PostMsg: the full status of the
 * current profile, a short status, the wireless quality, a detected DHCP server address, screen
 * lock and unlock, and list changes. Each record is zeroed before its fields are set, so unused
 * bytes go out as zeros. The two status senders take the profile from the store and its status
 * code from the monitor, and count each of their posts in syc_PostMsg. Only the full sender writes
 * the shared pstatus, and it does so under mutex_pswitch.
 */
#include "notify.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "commands.h"
#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "libnetq/seams.h"
#include "monitor.h"
#include "state.h"
#include "store.h"

namespace {

// syc_PostMsg is the bus's plain integer; every thread of the daemon may
// post, so the increment is atomic.
void count_status_post() {
  __atomic_add_fetch(&syc_PostMsg, 1, __ATOMIC_SEQ_CST);
}

// One code and one value: the shape of the quality, lock, unlock and list messages.
void post_word(int target, uint32_t code, uint32_t value) {
  MsgWord m{code, value};
  PostMsg(target, sizeof m, &m);
}

} // namespace

void post_apply_progress(const ApplyProgress &ap, int target) {
  MsgApplyProgress m;
  memset(&m, 0, sizeof m);
  m.code = MSG_APPLY_PROGRESS;
  m.progress = ap;
  PostMsg(target, sizeof m, &m);
}

void do_status_change(int adapter) {
  LocationProfile cur;
  if (!get_cur_profile(-1, &cur)) {
    dprintf("do stautus change cureent_p is null\n");
    return;
  }
  int at = adapter;
  int status = get_cur_status(&cur, &at);
  // The adapter written back indexes pstatus.adapters below, so a value outside 0..15 falls back
  // to 0.
  if (at < 0 || at >= 16) at = 0;

  auto m = std::make_unique<MsgFullStatus>();
  memset(m.get(), 0, sizeof *m);
  m->code = MSG_FULL_STATUS;
  {
    // pstatus is guarded by mutex_pswitch. It is updated and copied in one locked step, and the
    // copy is what gets sent.
    std::lock_guard<std::mutex> l(mutex_pswitch);
    pstatus.profile = cur;
    pstatus.AdapterIndex = static_cast<uint8_t>(at);
    pstatus.adapters[at].Status = static_cast<uint8_t>(status);
    m->status = pstatus;
  }
  // Datagrams to the loopback ports reach any local user who listens there:
  // the record goes out without its key material.
  lm_hide_secrets(m->status.profile);
  count_status_post();
  PostMsg(TARGET_ALL, sizeof *m, m.get());
}

void do_status_changed_quick(int adapter) {
  LocationProfile p;
  if (!get_cur_profile(adapter, &p)) {
    dprintf("current_p err\n");
    if (m_bSwitch) dprintf("swith is true can't update status\n");
    return;
  }
  if (get_cur_name(-1) != lm_get_text(p.ProfileName)) {
    dprintf("not the current profile\n");
    return;
  }
  if (m_init) return;
  // A current profile with an empty name gets the full record instead of the short one.
  if (p.ProfileName[0] == 0) {
    do_status_change(adapter);
    return;
  }
  int at = adapter;
  int status = get_cur_status(&p, &at);
  MsgQuickStatus m;
  memset(&m, 0, sizeof m);
  m.code = MSG_QUICK_STATUS;
  m.status = static_cast<uint32_t>(status);
  lm_set_text(m.ProfileName, lm_get_text(p.ProfileName));
  count_status_post();
  PostMsg(TARGET_ALL, sizeof m, &m);
}

void post_quality(int quality) {
  post_word(TARGET_LM, MSG_QUALITY, static_cast<uint32_t>(quality));
}

void do_post_mac(const char *mac) {
  if (!mac) return;
  dprintf("mac addr %s detected,\n", mac);
  MsgNewNetwork m;
  memset(&m, 0, sizeof m);
  m.code = MSG_NEW_NETWORK;
  lm_set_text(m.mac, mac);
  PostMsg(TARGET_LMBACK, sizeof m, &m);
}

void lock_screen() {
  post_word(TARGET_LM, MSG_LOCK_SCREEN, 0);
}
void unlock_screen() {
  post_word(TARGET_LM, MSG_UNLOCK_SCREEN, 0);
}
void update_list() {
  post_word(TARGET_LIST, MSG_LIST_CHANGED, 0);
}
