// The daemon client: one request function per daemon command. Each builds
// the request, pre-sets the status word of its receive buffer (so that an
// unanswered request reads as a failure), sends it to the daemon (party 0)
// with the command's waiting limit and returns true exactly when the status
// word read back is 0. With Responsive set the request goes through the
// request proxy (TUIProxy.h), otherwise it is sent on the calling thread.
// Payloads are copied to the caller only on status 0.
#pragma once

#include <cstdint>
#include <string>

#include "common/proto.h"
#include "common/records.h"

// The record most recently saved with success by SaveProfileAndRemember.
extern LocationProfile LastSavedProfile;
// Status word of the most recent apply request, whatever it was.
extern uint32_t LastApplyStatus;
// Status word of the most recent request of any kind (read it on the thread
// that sent the request; see ShowIfNotAllowed in URights.h).
extern thread_local uint32_t LastRequestStatus;
// When that status was ST_BUSY: the seconds the daemon asked to wait.
extern thread_local uint32_t LastRequestBusySeconds;

bool RequestProfileList(ProfileList *list, bool Responsive); // 0
// An empty name asks for the applied profile. Always sent on the calling thread.
bool RequestProfileStatus(const std::string &name, ProfileStatus *status);    // 2
bool RequestWirelessProfileList(WirelessProfileList *list, bool Responsive);  // 4
bool RequestSaveProfile(const LocationProfile *profile, bool Responsive);     // 16
bool SaveProfileAndRemember(const LocationProfile *profile, bool Responsive); // 16
// Asks for the profile named in the caller's record and overwrites it.
bool RequestProfile(LocationProfile *profile, bool Responsive);      // 17
bool RequestDeleteProfile(const std::string &name, bool Responsive); // 18
// Captures the running system's settings of the Ethernet adapter (or of the
// wireless adapter when adapter contains "wl") into the network and browser
// blocks of the caller's record.
bool RequestSystemSettings(LocationProfile *profile, bool Responsive,
                           const std::string &adapter = std::string()); // 112
bool RequestApplyProfile(const std::string &name, bool Responsive);     // 21
bool RequestStopProfile(const std::string &name, bool Responsive);      // 22
// Clears the caller's Count first.
bool RequestScanWireless(AccessPointList *list, bool Responsive); // 32
// Several matching profiles: the user picks one in the profile chooser and
// that one is applied by name (cancel: false).
bool RequestConnectWireless(const AccessPointEntry *entry, bool Responsive);         // 33
bool RequestWirelessSwitchList(WirelessSwitchList *list, bool Responsive);           // 49
bool RequestSaveWirelessSwitchList(const WirelessSwitchList *list, bool Responsive); // 50
// Shows "Get ethernet switch list err!" when the answer is not status 0.
bool RequestEthernetSwitchList(EthernetSwitchList *list, bool Responsive);              // 51
bool RequestSaveEthernetSwitchList(const EthernetSwitchList *list, bool Responsive);    // 52
bool RequestMacInfo(const std::string &name, MacInfo *info, bool Responsive);           // 53
bool RequestSaveMacInfo(const std::string &name, const MacInfo *info, bool Responsive); // 54

// Receive lengths the client reserves for the replies. A status reply is
// read with its second word: a "busy" answer's seconds to wait.
constexpr int RL_GETPLIST = 8844, RL_GETPSTATUS = 10692, RL_GETPLIST_WL = 16648, RL_STATUS = 8,
              RL_PROFILE = 8380, RL_FINDWL = 5352, RL_MULTI = 8264, RL_GETWL_PSWITCH = 17480,
              RL_GETETH_PSWITCH = 8328, RL_MAC_INFO = 5000;

// One fixed root action (LmRootAction) run by the daemon for a program that
// is not root (managers only; see RunAsRoot).
bool RequestRootAction(uint32_t action, bool Responsive); // 114
