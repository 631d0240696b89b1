// Read requests answer at once: with the link up and no address (a lost
// lease, a killed DHCP client) the status they report is "not connected"
// now, without waiting for an address and without an error-log line.
#include <string>
#include <vector>

#include "apply_fixture.h"
#include "common/fields.h"
#include "common/proto.h"
#include "daemon/monitor.h"
#include "daemon/state.h"
#include "daemon/store.h"

namespace {

using Reads = ApplyTest;

struct Situation {
  const char *what;
  int link_type;
  bool dhcp;
  uint8_t status; // expected status code
};

// Connected as far as the bookkeeping knows, on an adapter that has its
// link: a DHCP profile has no address here (the fixture's interface does not
// exist), a static one needs none.
const Situation kSituations[] = {
    {"wired DHCP profile without address", LINK_ETHERNET, true, 1},
    {"wireless DHCP profile without address", LINK_WIRELESS, true, 1},
    {"wired static profile", LINK_ETHERNET, false, 2},
};

const uint32_t kNameReads[] = {CMD_GETPSTATUS, CMD_GETPFILE, CMD_GET_MAC_INFO};
const uint32_t kPlainReads[] = {CMD_GETPLIST, CMD_GETPLIST_WL, CMD_GETWL_PSWITCH,
                                CMD_GETETH_PSWITCH};

} // namespace

TEST_F(Reads, LinkUpWithoutAddressAnswersNowWithoutSleeping) {
  for (const Situation &s : kSituations) {
    SCOPED_TRACE(s.what);
    LocationProfile p = profile("office", s.link_type, s.dhcp);
    add(p);
    const int at = s.link_type == LINK_WIRELESS ? 1 : 0;
    set_cur_profile(at, &p);
    set_cur_profile(-1, &p);
    link = 0;
    quality = 70;
    s_link_eth = 2;
    s_link_wl = 0;
    {
      std::lock_guard<std::mutex> l(mutex_wl);
      wl_info.flag = 0;
    }
    const std::string log_before = errorlog();
    clear_sleeps();

    Reply list = call(CMD_GETPLIST);
    ASSERT_EQ(list.status(), ST_OK);
    EXPECT_EQ(list.size, RS_GETPLIST);
    EXPECT_EQ(lm_get_text(list.payload<ProfileList>().CurrentProfile), "office");
    EXPECT_EQ(list.payload<ProfileList>().CurrentStatus, s.status);

    for (const char *name : {"", "office"}) {
      Reply st = call_name(CMD_GETPSTATUS, name);
      ASSERT_EQ(st.status(), ST_OK) << "'" << name << "'";
      EXPECT_EQ(st.size, RS_GETPSTATUS);
      auto rec = st.payload<ProfileStatus>();
      EXPECT_EQ(rec.AdapterIndex, at) << "'" << name << "'";
      EXPECT_EQ(rec.adapters[at].Status, s.status) << "'" << name << "'";
      EXPECT_EQ(lm_get_text(rec.profile.ProfileName), "office");
    }
    for (uint32_t code : kNameReads)
      EXPECT_EQ(call_name(code, "office").status(), ST_OK) << "command " << code;
    for (uint32_t code : kPlainReads)
      EXPECT_EQ(call(code).status(), ST_OK) << "command " << code;

    EXPECT_EQ(sleeps(), std::vector<unsigned>{}) << "a read slept";
    EXPECT_EQ(errorlog(), log_before) << "a read is not an error";

    stopStatusThread(); // the status request started it again
    set_cur_profile(at, nullptr);
    set_cur_profile(-1, nullptr);
    ASSERT_EQ(call_name(CMD_DELPFILE, "office").status(), ST_OK);
    drain();
  }
}
