/*
 * Builds the rights table by crossing a fixed list of commands with every sender in kSenders and
 * both values of the apply-without-root setting. Each command row carries its request payload, its
 * status when served and a ForOthers rule, and RightsCases derives every expected answer from
 * those alone. NameField and BytesOf build the zero-padded payloads the rows use.
 */
#include "support/rights_cases.h"

#include <algorithm>
#include <cstring>

#include "common/fields.h"
#include "common/proto.h"
#include "common/records.h"

namespace lmtest {

namespace {

// What a sender who is not a manager gets.
enum class ForOthers { Served, Refused, NeedsSetting, NotServed };

struct Command {
  uint32_t code;
  const char *name;
  std::vector<char> payload;
  uint32_t status; // the answer when served
  ForOthers others;
};

std::vector<Command> Commands() {
  AccessPointEntry locked{};
  lm_set_text(locked.Essid, "Locked Net");
  locked.Encrypted = 1;
  LocationProfile fresh{};
  lm_new_profile(fresh);
  lm_set_text(fresh.ProfileName, "fresh");
  WirelessSwitchList wl{};
  EthernetSwitchList eth{};
  // save_mac_info's payload is the name field "office", then the MacInfo bytes, then 3 zero bytes.
  std::vector<char> mac = NameField("office");
  MacInfo info{};
  const std::vector<char> ib = BytesOf(info, 3);
  mac.insert(mac.end(), ib.begin(), ib.end());
  const uint32_t inui = RA_RESTART_INUI;
  return {
      {CMD_GETPLIST, "getplist", {}, ST_OK, ForOthers::Served},
      {CMD_GETPSTATUS, "getpstatus", NameField("office"), ST_OK, ForOthers::Served},
      {CMD_GETPLIST_WL, "getplist_wl", {}, ST_OK, ForOthers::Served},
      {CMD_SAVEPFILE, "savepfile", BytesOf(fresh), ST_OK, ForOthers::Refused},
      {CMD_GETPFILE, "getpfile", NameField("office"), ST_OK, ForOthers::Served},
      {CMD_DELPFILE, "delpfile", NameField("nosuch"), ST_FAILED, ForOthers::Refused},
      {CMD_APPLYPFILE, "applypfile", NameField("nosuch"), ST_FAILED, ForOthers::NeedsSetting},
      {CMD_STOPPFILE, "stoppfile", NameField("nosuch"), ST_OK, ForOthers::NeedsSetting},
      {CMD_FINDWL, "findwl", {}, ST_FAILED, ForOthers::Served},
      {CMD_CONNECT_WIRELESS, "connect_wireless", BytesOf(locked, 1), ST_NO_AP,
       ForOthers::NeedsSetting},
      {CMD_GETWL_PSWITCH, "getwl_pswitch", {}, ST_OK, ForOthers::Served},
      {CMD_SAVEWL_PSWITCH, "savewl_pswitch", BytesOf(wl, 2), ST_OK, ForOthers::Refused},
      {CMD_GETETH_PSWITCH, "geteth_pswitch", {}, ST_OK, ForOthers::Served},
      {CMD_SAVEETH_PSWITCH, "saveeth_pswitch", BytesOf(eth, 2), ST_OK, ForOthers::Refused},
      {CMD_GET_MAC_INFO, "get_mac_info", NameField("office"), ST_OK, ForOthers::Served},
      {CMD_SAVE_MAC_INFO, "save_mac_info", mac, ST_OK, ForOthers::Refused},
      // No wireless adapter: the radio commands fail.
      {CMD_ENABLE_WIRELESS, "enable_wireless", {}, ST_FAILED, ForOthers::Refused},
      {CMD_DISABLE_WIRELESS, "disable_wireless", {}, ST_FAILED, ForOthers::Refused},
      {CMD_GETSYSPFILE, "getsyspfile", NameField(""), ST_OK, ForOthers::Served},
      {CMD_GET_WL_STATUS, "get_wl_status", {}, ST_OK, ForOthers::Served},
      {CMD_ROOT_ACTION, "root_action", BytesOf(inui), ST_OK, ForOthers::Refused},
      // Command 80 and codes past the last one write nothing, whoever asks.
      {80, "code 80", {}, kNothingWritten, ForOthers::NotServed},
      {115, "code 115", {}, kNothingWritten, ForOthers::NotServed},
  };
}

} // namespace

// Codes the daemon does not serve expect kNothingWritten, so they never count as refused, whoever
// sends them.
bool RightsCase::refused() const { return expected == ST_NOT_ALLOWED; }

std::string RightsCase::Label() const {
  return std::string(command) + " as " + NameOf(sender) +
         (apply_without_root ? " with" : " without") + " appleyWithoutRoot";
}

std::vector<RightsCase> RightsCases() {
  std::vector<RightsCase> cases;
  // The loop order fixes the table order: all cases without the setting come first, then all cases
  // with it. Within each half, commands follow Commands order, each with its senders in kSenders
  // order.
  for (bool setting : {false, true})
    for (const Command &c : Commands())
      for (Sender s : kSenders) {
        const bool manager = s == Sender::Root || s == Sender::Manager;
        // Only senders other than Root and Manager can be refused: always for a Refused row, and
        // for a NeedsSetting row only while the setting is off. For example, applypfile from such
        // a sender expects ST_NOT_ALLOWED without the setting and ST_FAILED with it.
        const bool refused = !manager && (c.others == ForOthers::Refused ||
                                          (c.others == ForOthers::NeedsSetting && !setting));
        cases.push_back({c.code, c.name, c.payload, s, setting, refused ? ST_NOT_ALLOWED : c.status});
      }
  return cases;
}

std::vector<char> NameField(const std::string &name) {
  // At most LM_NAME_LEN - 1 bytes of the name are copied, so a longer name is cut and the last
  // byte stays 0.
  std::vector<char> f(LM_NAME_LEN, 0);
  memcpy(f.data(), name.data(), std::min(name.size(), f.size() - 1));
  return f;
}

std::vector<char> BytesOf(const void *data, size_t size, size_t extra) {
  // The result is size bytes of data followed by extra zero bytes.
  std::vector<char> b(size + extra, 0);
  memcpy(b.data(), data, size);
  return b;
}

} // namespace lmtest
