// The test daemon the window tests run against: its store answers every
// command through the real request functions and the real bus, scans follow
// their script, refusals carry the not-allowed status, and a program that
// leaves the bus around its requests does not end it.
#include <QtTest>
#include <cstring>
#include <memory>

#include "TUIProxy.h"
#include "UComMethods.h"
#include "UService.h"
#include "common/fields.h"
#include "courier/courier.h"
#include "fake_daemon.h"
#include "gui_test_env.h"

class TestDaemonTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { UsePrivatePorts(); }
  void init() {
    sandbox = std::make_unique<TestSandbox>();
    msgs = std::make_unique<MessageRecorder>(QMessageBox::Cancel);
    fake = std::make_unique<FakeDaemon>();
    QVERIFY(fake->Start());
  }
  // Undoes init in the reverse order: the daemon goes first, Com_Finalize runs after it, and the
  // sandbox goes last, so every test starts with a new store and a new bus registration.
  void cleanup() {
    fake.reset();
    Com_Finalize();
    msgs.reset();
    sandbox.reset();
  }
  void cleanupTestCase() { StopUIProxy(); }

  void profilesSaveListFetchDelete();
  void statusAndApply();
  void switchListsAndMacInfo();
  void systemSettingsByAdapter();
  void scriptedScansAndConnect();
  void refusedAndFailingCommands();
  void clientLeavingTheBusKeepsTheDaemon();

private:
  std::unique_ptr<TestSandbox> sandbox;
  std::unique_ptr<MessageRecorder> msgs;
  std::unique_ptr<FakeDaemon> fake;
};

void TestDaemonTest::profilesSaveListFetchDelete() {
  fake->AddProfile("Office", LINK_ETHERNET);
  // The profile lives on the heap, as every large record in these tests does. It starts from
  // lm_new_profile, so bytes the test does not set come from that function rather than being left
  // undefined.
  auto p = std::make_unique<LocationProfile>();
  lm_new_profile(*p);
  lm_set_text(p->ProfileName, "Home");
  p->LinkType = LINK_WIRELESS;
  lm_set_text(p->Ssid, "HomeNet");
  p->SecurityMode = SEC_WPA_PSK;
  // The boolean tells the request whether the profile is new. The second save passes false and
  // replaces "Home", so the list below counts 2 profiles, not 3.
  QVERIFY(RequestSaveProfile(p.get(), true)); // new
  p->FirewallEnabled = 1;
  QVERIFY(RequestSaveProfile(p.get(), false)); // replaces
  auto list = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(list.get(), true));
  QCOMPARE(int(list->Count), 2);
  // Entry 1 is "Home" and entry 0 is "Office", the order in which they were stored.
  QCOMPARE(lm_get_text(list->entries[1].ProfileName), std::string("Home"));
  QCOMPARE(list->entries[1].LinkType, LINK_WIRELESS);
  auto wl = std::make_unique<WirelessProfileList>();
  QVERIFY(RequestWirelessProfileList(wl.get(), true));
  QCOMPARE(int(wl->Count), 1); // Ethernet-only profiles are not listed
  QCOMPARE(lm_get_text(wl->entries[0].Ssid), std::string("HomeNet"));
  QCOMPARE(wl->entries[0].SecurityMode, uint32_t(SEC_WPA_PSK));
  auto got = std::make_unique<LocationProfile>();
  lm_set_text(got->ProfileName, "Home");
  QVERIFY(RequestProfile(got.get(), true));
  QCOMPARE(int(got->FirewallEnabled), 1);
  QVERIFY(RequestDeleteProfile("Home", true));
  // Deleting a second time fails because the first delete removed the record; the fetch of "Home"
  // after it fails for the same reason.
  QVERIFY(!RequestDeleteProfile("Home", true));
  QCOMPARE(fake->ProfileNames(), std::vector<std::string>{"Office"});
  lm_set_text(got->ProfileName, "Home");
  QVERIFY(!RequestProfile(got.get(), true));
  // An invalid name is refused, as locd refuses it.
  lm_set_text(p->ProfileName, "a/b");
  QVERIFY(!RequestSaveProfile(p.get(), true));
}

void TestDaemonTest::statusAndApply() {
  fake->AddProfile("Office", LINK_ETHERNET);
  fake->AddProfile("Cafe", LINK_WIRELESS);
  fake->SetStatus(*MakeStatus("Office", LINK_ETHERNET, 0, 2, 100));
  auto st = std::make_unique<ProfileStatus>();
  // With Cafe being wireless, the record comes back with adapter index 1, and that adapter's
  // status is 1.
  QVERIFY(RequestProfileStatus("Cafe", st.get())); // no scripted status: the record, link up
  QCOMPARE(lm_get_text(st->profile.ProfileName), std::string("Cafe"));
  QCOMPARE(int(st->AdapterIndex), 1);
  QCOMPARE(int(st->adapters[1].Status), 1);
  QVERIFY(RequestApplyProfile("Office", true));
  QCOMPARE(fake->Current(), std::string("Office"));
  // These values are the status scripted for "Office" earlier: its adapter 0 carries status 2, and
  // the list's CurrentStatus is also 2.
  QVERIFY(RequestProfileStatus("", st.get())); // empty name: the applied profile
  QCOMPARE(int(st->adapters[0].Status), 2);
  auto list = std::make_unique<ProfileList>();
  QVERIFY(RequestProfileList(list.get(), false));
  QCOMPARE(lm_get_text(list->CurrentProfile), std::string("Office"));
  QCOMPARE(list->CurrentStatus, 2);
  // A forced apply status makes the request fail. LastApplyStatus keeps the returned word
  // (ST_NO_ADAPTER), and the current profile is still "Office".
  fake->applyStatus = ST_NO_ADAPTER;
  QVERIFY(!RequestApplyProfile("Cafe", true));
  QCOMPARE(LastApplyStatus, uint32_t(ST_NO_ADAPTER));
  QCOMPARE(fake->Current(), std::string("Office"));
  // Stopping the applied profile succeeds after the refused apply, so that refusal left "Office"
  // applied.
  QVERIFY(RequestStopProfile("Office", true));
}

void TestDaemonTest::switchListsAndMacInfo() {
  fake->AddProfile("Office", LINK_AUTO);
  auto wl = std::make_unique<WirelessSwitchList>();
  // The list is zeroed before use because the round trip is checked with memcmp over the whole
  // structure. Any byte the test did not set must already be equal in both copies.
  std::memset(wl.get(), 0, sizeof *wl);
  wl->Enabled = 1;
  wl->Count = 1;
  lm_set_text(wl->entries[0].ProfileName, "Office");
  lm_set_text(wl->entries[0].Ssid, "Office-net");
  QVERIFY(RequestSaveWirelessSwitchList(wl.get(), true));
  auto eth = std::make_unique<EthernetSwitchList>();
  std::memset(eth.get(), 0, sizeof *eth);
  eth->Count = 1;
  lm_set_text(eth->entries[0].ProfileName, "Office");
  QVERIFY(RequestSaveEthernetSwitchList(eth.get(), true));
  auto wl2 = std::make_unique<WirelessSwitchList>();
  auto eth2 = std::make_unique<EthernetSwitchList>();
  QVERIFY(RequestWirelessSwitchList(wl2.get(), true));
  QVERIFY(RequestEthernetSwitchList(eth2.get(), true));
  // wl2 and eth2 are not zeroed; the fetch fills every byte, so a byte-for-byte equality shows
  // that the save and fetch kept the whole structure.
  QCOMPARE(std::memcmp(wl.get(), wl2.get(), sizeof *wl), 0);
  QCOMPARE(std::memcmp(eth.get(), eth2.get(), sizeof *eth), 0);
  // The switch list is also visible in the daemon's own store, beside the copy fetched over the
  // bus.
  QCOMPARE(int(fake->GetSwitchConfig().wl.Count), 1);

  MacInfo info{};
  info.MacCount = 1;
  lm_set_text(info.MacEntries[0].Mac, "00163e112233");
  lm_set_text(info.MacEntries[0].Comment, "desk");
  // MAC info is saved under a profile name and lands in that profile's record, as MacCount on the
  // stored "Office" shows.
  QVERIFY(RequestSaveMacInfo("Office", &info, true));
  MacInfo back{};
  QVERIFY(RequestMacInfo("Office", &back, true));
  QCOMPARE(int(back.MacCount), 1);
  QCOMPARE(lm_get_text(back.MacEntries[0].Comment), std::string("desk"));
  auto p = std::make_unique<LocationProfile>();
  QVERIFY(fake->GetProfile("Office", *p));
  QCOMPARE(int(p->MacCount), 1);
  // A profile name the store does not hold is refused.
  QVERIFY(!RequestMacInfo("Nowhere", &back, true));
}

void TestDaemonTest::systemSettingsByAdapter() {
  auto eth = std::make_unique<LocationProfile>(), wl = std::make_unique<LocationProfile>();
  lm_new_profile(*eth);
  lm_new_profile(*wl);
  lm_text_to_ip("10.1.1.5", eth->IpAddress);
  lm_text_to_ip("10.2.2.6", wl->IpAddress);
  fake->SetSystemSettings(*eth, *wl);
  auto p = std::make_unique<LocationProfile>();
  std::memset(p.get(), 0, sizeof *p);
  QVERIFY(RequestSystemSettings(p.get(), true));
  QCOMPARE(IpToStr(p->IpAddress), std::string("10.1.1.5"));
  QVERIFY(RequestSystemSettings(p.get(), true, "wl"));
  QCOMPARE(IpToStr(p->IpAddress), std::string("10.2.2.6"));
}

void TestDaemonTest::scriptedScansAndConnect() {
  auto aps = std::make_unique<AccessPointList>();
  // With no scan scripted, the scan request returns false.
  QVERIFY(!RequestScanWireless(aps.get(), true)); // nothing scripted: no ap
  auto first = std::make_unique<AccessPointList>(), second = std::make_unique<AccessPointList>();
  std::memset(first.get(), 0, sizeof *first);
  std::memset(second.get(), 0, sizeof *second);
  first->Count = 1;
  first->entries[0] = FakeDaemon::AccessPoint("CityWiFi", 70, false);
  second->Count = 2;
  second->entries[0] = FakeDaemon::AccessPoint("CityWiFi", 65, false);
  second->entries[1] = FakeDaemon::AccessPoint("Locked", 40, true);
  // Scripted scans are answered in order, giving 1 entry and then 2. After the script runs out,
  // the last scan is repeated.
  fake->ScriptScan({*first, *second});
  QVERIFY(RequestScanWireless(aps.get(), true));
  QCOMPARE(int(aps->Count), 1);
  QVERIFY(RequestScanWireless(aps.get(), true));
  QCOMPARE(int(aps->Count), 2);
  QVERIFY(RequestScanWireless(aps.get(), true)); // the last one stays
  QCOMPARE(int(aps->Count), 2);

  // Open network without a profile: a profile named after it, applied.
  QVERIFY(RequestConnectWireless(&aps->entries[0], true));
  // The connect created a profile named after the SSID and applied it at once.
  QVERIFY(fake->HasProfile("CityWiFi"));
  QCOMPARE(fake->Current(), std::string("CityWiFi"));
  // Encrypted network without a profile: no ap.
  QVERIFY(!RequestConnectWireless(&aps->entries[1], true));
}

void TestDaemonTest::refusedAndFailingCommands() {
  fake->AddProfile("Office", LINK_ETHERNET);
  // Commands in refused are answered with the not-allowed status. failWith forces the given status
  // on a single command, here ST_FAILED on the profile list.
  fake->refused = {CMD_SAVEPFILE, CMD_DELPFILE};
  fake->failWith[CMD_GETPLIST] = ST_FAILED;
  auto p = std::make_unique<LocationProfile>();
  QVERIFY(fake->GetProfile("Office", *p));
  QVERIFY(!RequestSaveProfile(p.get(), true));
  QVERIFY(!RequestDeleteProfile("Office", true));
  // The refused delete left the record in the store.
  QVERIFY(fake->HasProfile("Office"));
  auto list = std::make_unique<ProfileList>();
  QVERIFY(!RequestProfileList(list.get(), true));
  // The status word that came back is the not-allowed one.
  fake->refused = {CMD_APPLYPFILE};
  QVERIFY(!RequestApplyProfile("Office", true));
  QCOMPARE(LastApplyStatus, uint32_t(ST_NOT_ALLOWED));
}

// lmback and locpop join the bus around their requests and leave it after:
// in a test process that also holds the test daemon, leaving ends only the
// client registration, and lm's callback registration keeps receiving.
void TestDaemonTest::clientLeavingTheBusKeepsTheDaemon() {
  fake->AddProfile("Office", LINK_ETHERNET);
  auto list = std::make_unique<ProfileList>();
  // Each id joins the bus, makes a request, and leaves again. The request after leaving uses false
  // and still gets an answer, so leaving did not end the daemon.
  for (int id : {4, 6, 3}) {
    QCOMPARE(Com_Initialize(id, LockFilePath().c_str(), nullptr, 0), 0);
    QVERIFY(RequestProfileList(list.get(), true));
    Com_Finalize();
    QVERIFY(RequestProfileList(list.get(), false));
  }
  // Only the last list fetched is checked: it still holds the one stored profile.
  QCOMPARE(int(list->Count), 1);
}

QTEST_MAIN(TestDaemonTest)
#include "test_fake_daemon.moc"
