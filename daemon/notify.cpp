// Placeholder notifications.
#include "notify.h"

#include "common/proto.h"
#include "courier/courier.h"

void post_apply_progress(const ApplyProgress &, int) {}
void do_status_change(int) {}
void do_status_changed_quick(int) {}
void do_post_mac(const char *) {}
void lock_screen() {}
void unlock_screen() {}
void update_list() {
  MsgWord m{MSG_LIST_CHANGED, 0};
  PostMsg(TARGET_LIST, sizeof m, &m);
}
