// Binary records shared by the daemon, the library and the desktop programs.
// Each struct is the file format and the wire format at once: packed,
// little-endian, every field at a fixed offset (checked below).
#pragma once

#include <cstddef>
#include <cstdint>

// Fails the build when field F of T is not at byte OFF, so an edit that shifts a field cannot
// silently change the file and wire format; the macro is undefined at the end of the header.
#define LM_CHECK(T, F, OFF) static_assert(offsetof(T, F) == (OFF), #T "." #F " offset")

#pragma pack(push, 1)

// ---------------------------------------------------------------- profile

constexpr uint32_t LM_FORMAT_VERSION = 0x00010C01; // 68609
// Capacity of every per-profile array below; the lists count their entries in a single byte.
constexpr int LM_MAX_PROFILES = 64;
constexpr int LM_MAX_MACS = 32;
constexpr int LM_MAX_DNS = 4;
// Fixed width of a profile name; a name request is the 4-byte code plus this, 132 bytes.
constexpr int LM_NAME_LEN = 128;

// One remembered DHCP server in 156 bytes, all text in fixed-width arrays.
struct MacEntry {
  char Mac[16];       // DHCP server MAC, twelve lower-case hex digits
  char SavedDate[12]; // when the entry was saved, text
  char Comment[128];  // user's comment
};
static_assert(sizeof(MacEntry) == 156);
LM_CHECK(MacEntry, Mac, 0);
LM_CHECK(MacEntry, SavedDate, 16);
LM_CHECK(MacEntry, Comment, 28);

// 1 + 32 x 156 = 4993 bytes, no padding after the count because of pack(1); LocationProfile holds
// the same bytes starting at MacCount.
struct MacInfo {
  uint8_t MacCount; // used entries, 0..32
  MacEntry MacEntries[LM_MAX_MACS];
};
static_assert(sizeof(MacInfo) == 4993);

struct Ipv4Slot {
  uint8_t b[16]; // octets in dotted order in b[0..3], rest zero
};
static_assert(sizeof(Ipv4Slot) == 16);

// 8376 bytes: a header, then the network, wireless and browser blocks, then firewall and VPN
// fields; the pad and reserved arrays exist only to hold every field at its checked offset.
struct LocationProfile {
  uint32_t FormatVersion;      // LM_FORMAT_VERSION
  char ProfileName[128];       // unique key
  int32_t LinkType;            // 1 Ethernet, 2 wireless, 0 automatic
  uint32_t AutoRule;           // LinkType 0: 1 fastest, 0 highest priority
  uint8_t EthernetRank;        // position of Ethernet in the priority list
  uint8_t WirelessRank;        // position of wireless in the priority list
  // 142 + 14 = 156, where the network block starts.
  uint8_t pad0[14];
  // NetworkSettings (156 .. 5591)
  uint8_t UseDhcp;             // flag
  // With MacEntries this has exactly the MacInfo layout, which is why LM_MACINFO_OFF is 157.
  uint8_t MacCount;            // used MacEntries, 0..32
  MacEntry MacEntries[LM_MAX_MACS];
  Ipv4Slot IpAddress;
  Ipv4Slot SubnetMask;
  Ipv4Slot Gateway;
  uint8_t AutoDns;             // flag
  uint8_t DnsCount;            // 0..4
  Ipv4Slot DnsServers[LM_MAX_DNS];
  uint8_t AppendPrimarySuffixes;
  uint8_t AppendParentSuffixes;
  uint8_t DnsSuffixCount;      // 0..4
  char DnsSuffixes[LM_MAX_DNS][64];
  char ConnectionDnsSuffix[64];
  uint8_t RegisterInDns;
  uint8_t UseSuffixInRegistration;
  // 5589 + 3 = 5592, the start of the wireless block.
  uint8_t pad1[3];
  // WirelessSettings (5592 .. 6331)
  char Ssid[128];
  uint32_t ConnectionType;     // 0 managed, 1 ad hoc
  uint8_t AdHocChannel;        // 1..11
  uint8_t pad2[3];
  uint32_t DataEncryption;     // 0 none, 1 WEP, 2 TKIP, 3 AES
  uint32_t WepAuthentication;  // 0 open, 1 shared
  uint32_t SecurityMode;       // 0..8, 8 = none
  uint32_t EapType;            // 0 TLS, 1 PEAP, 2 none chosen
  uint32_t InnerAuth;          // 0 MS-CHAP-V2, 1 GTC
  uint8_t WepKeyIndex;         // 0..3
  uint8_t pad3[3];
  uint32_t KeyFormat;          // 0 text, 1 hex
  char UserName[32];
  char RoamingIdentity[32];
  char CaCertFile[128];
  char PrivateKeyFile[128];
  uint8_t reserved0[128];
  // WEP key n therefore starts at offset 6204 + 32 x n.
  char KeyMaterial[128];       // WEP: 4 x 32; PSK: 64; 802.1x: 32
  // BrowserSettings (6332 .. 7219)
  uint8_t UseHomePage;
  char HomePage[256];
  uint8_t pad4[3];
  uint32_t ProxyType;          // 0 direct, 1 auto-detect, 2 manual, 3 URL
  char ProxyConfigUrl[256];
  uint8_t SameProxyForAll;
  uint8_t pad5[3];
  Ipv4Slot HttpProxy;
  uint32_t HttpPort;
  Ipv4Slot SslProxy;
  uint32_t SslPort;
  Ipv4Slot FtpProxy;
  uint32_t FtpPort;
  Ipv4Slot GopherProxy;
  uint32_t GopherPort;
  Ipv4Slot SocksProxy;
  uint32_t SocksPort;
  uint32_t SocksVersion;       // 0 v4, 1 v5
  uint8_t pad6;
  char NoProxyFor[256];
  uint8_t pad7[3];
  // firewall and VPN
  uint8_t FirewallEnabled;
  uint8_t VpnEnabled;
  char VpnProgram[128];
  // 7350 + 1026 = 8376, the asserted total.
  uint8_t reserved1[1026];
};
static_assert(sizeof(LocationProfile) == 8376);
LM_CHECK(LocationProfile, FormatVersion, 0);
LM_CHECK(LocationProfile, ProfileName, 4);
LM_CHECK(LocationProfile, LinkType, 132);
LM_CHECK(LocationProfile, AutoRule, 136);
LM_CHECK(LocationProfile, EthernetRank, 140);
LM_CHECK(LocationProfile, WirelessRank, 141);
LM_CHECK(LocationProfile, pad0, 142);
LM_CHECK(LocationProfile, UseDhcp, 156);
LM_CHECK(LocationProfile, MacCount, 157);
LM_CHECK(LocationProfile, MacEntries, 158);
LM_CHECK(LocationProfile, IpAddress, 5150);
LM_CHECK(LocationProfile, SubnetMask, 5166);
LM_CHECK(LocationProfile, Gateway, 5182);
LM_CHECK(LocationProfile, AutoDns, 5198);
LM_CHECK(LocationProfile, DnsCount, 5199);
LM_CHECK(LocationProfile, DnsServers, 5200);
LM_CHECK(LocationProfile, AppendPrimarySuffixes, 5264);
LM_CHECK(LocationProfile, AppendParentSuffixes, 5265);
LM_CHECK(LocationProfile, DnsSuffixCount, 5266);
LM_CHECK(LocationProfile, DnsSuffixes, 5267);
LM_CHECK(LocationProfile, ConnectionDnsSuffix, 5523);
LM_CHECK(LocationProfile, RegisterInDns, 5587);
LM_CHECK(LocationProfile, UseSuffixInRegistration, 5588);
LM_CHECK(LocationProfile, pad1, 5589);
LM_CHECK(LocationProfile, Ssid, 5592);
LM_CHECK(LocationProfile, ConnectionType, 5720);
LM_CHECK(LocationProfile, AdHocChannel, 5724);
LM_CHECK(LocationProfile, pad2, 5725);
LM_CHECK(LocationProfile, DataEncryption, 5728);
LM_CHECK(LocationProfile, WepAuthentication, 5732);
LM_CHECK(LocationProfile, SecurityMode, 5736);
LM_CHECK(LocationProfile, EapType, 5740);
LM_CHECK(LocationProfile, InnerAuth, 5744);
LM_CHECK(LocationProfile, WepKeyIndex, 5748);
LM_CHECK(LocationProfile, pad3, 5749);
LM_CHECK(LocationProfile, KeyFormat, 5752);
LM_CHECK(LocationProfile, UserName, 5756);
LM_CHECK(LocationProfile, RoamingIdentity, 5788);
LM_CHECK(LocationProfile, CaCertFile, 5820);
LM_CHECK(LocationProfile, PrivateKeyFile, 5948);
LM_CHECK(LocationProfile, reserved0, 6076);
LM_CHECK(LocationProfile, KeyMaterial, 6204);
LM_CHECK(LocationProfile, UseHomePage, 6332);
LM_CHECK(LocationProfile, HomePage, 6333);
LM_CHECK(LocationProfile, pad4, 6589);
LM_CHECK(LocationProfile, ProxyType, 6592);
LM_CHECK(LocationProfile, ProxyConfigUrl, 6596);
LM_CHECK(LocationProfile, SameProxyForAll, 6852);
LM_CHECK(LocationProfile, pad5, 6853);
LM_CHECK(LocationProfile, HttpProxy, 6856);
LM_CHECK(LocationProfile, HttpPort, 6872);
LM_CHECK(LocationProfile, SslProxy, 6876);
LM_CHECK(LocationProfile, SslPort, 6892);
LM_CHECK(LocationProfile, FtpProxy, 6896);
LM_CHECK(LocationProfile, FtpPort, 6912);
LM_CHECK(LocationProfile, GopherProxy, 6916);
LM_CHECK(LocationProfile, GopherPort, 6932);
LM_CHECK(LocationProfile, SocksProxy, 6936);
LM_CHECK(LocationProfile, SocksPort, 6952);
LM_CHECK(LocationProfile, SocksVersion, 6956);
LM_CHECK(LocationProfile, pad6, 6960);
LM_CHECK(LocationProfile, NoProxyFor, 6961);
LM_CHECK(LocationProfile, pad7, 7217);
LM_CHECK(LocationProfile, FirewallEnabled, 7220);
LM_CHECK(LocationProfile, VpnEnabled, 7221);
LM_CHECK(LocationProfile, VpnProgram, 7222);
LM_CHECK(LocationProfile, reserved1, 7350);

// Blocks handled as units.
constexpr size_t LM_NETWORK_SETTINGS_OFF = 156, LM_NETWORK_SETTINGS_LEN = 5436;
constexpr size_t LM_WIRELESS_SETTINGS_OFF = 5592, LM_WIRELESS_SETTINGS_LEN = 740;
constexpr size_t LM_BROWSER_SETTINGS_OFF = 6332, LM_BROWSER_SETTINGS_LEN = 888;
// 157 + 4993 = 5150, the IpAddress offset, so this view covers exactly MacCount and MacEntries.
constexpr size_t LM_MACINFO_OFF = 157, LM_MACINFO_LEN = sizeof(MacInfo);
// The three blocks are contiguous and the browser block ends at 7220, where FirewallEnabled
// starts, so each block can be copied or compared as one byte range.
static_assert(LM_NETWORK_SETTINGS_OFF + LM_NETWORK_SETTINGS_LEN == LM_WIRELESS_SETTINGS_OFF);
static_assert(LM_WIRELESS_SETTINGS_OFF + LM_WIRELESS_SETTINGS_LEN == LM_BROWSER_SETTINGS_OFF);
static_assert(LM_BROWSER_SETTINGS_OFF + LM_BROWSER_SETTINGS_LEN == 7220);

// LinkType, SecurityMode and friends.
enum : int32_t { LINK_AUTO = 0, LINK_ETHERNET = 1, LINK_WIRELESS = 2 };
// SEC_NONE is the largest value, matching SecurityMode's range 0..8.
enum : uint32_t {
  SEC_WEP64 = 0, SEC_WEP128 = 1, SEC_WPA_PSK = 2, SEC_WPA2_PSK = 3, SEC_8021X_OPEN = 4,
  SEC_8021X_SHARED = 5, SEC_8021X_WPA = 6, SEC_8021X_WPA2 = 7, SEC_NONE = 8
};
enum : uint32_t { ENC_NONE = 0, ENC_WEP = 1, ENC_TKIP = 2, ENC_AES = 3 };
enum : uint32_t { EAP_TLS = 0, EAP_PEAP = 1, EAP_NONE = 2 };
enum : uint32_t { PROXY_DIRECT = 0, PROXY_AUTODETECT = 1, PROXY_MANUAL = 2, PROXY_URL = 3 };

// ---------------------------------------------------------------- lists

struct ProfileListEntry {
  char ProfileName[128];
  int32_t LinkType;
  uint8_t Valid; // always 1
  uint8_t pad[3];
};
static_assert(sizeof(ProfileListEntry) == 136);
LM_CHECK(ProfileListEntry, LinkType, 128);
LM_CHECK(ProfileListEntry, Valid, 132);

// 128 + 4 + 1 + 3 + 64 x 136 = 8840 bytes; the one-byte Count precedes a fixed array of 64
// entries.
struct ProfileList {
  char CurrentProfile[128];
  int32_t CurrentStatus;
  uint8_t Count;
  uint8_t pad[3];
  ProfileListEntry entries[LM_MAX_PROFILES];
};
static_assert(sizeof(ProfileList) == 8840);
LM_CHECK(ProfileList, CurrentStatus, 128);
LM_CHECK(ProfileList, Count, 132);
LM_CHECK(ProfileList, entries, 136);

struct WirelessProfileEntry {
  char ProfileName[128];
  char Ssid[128];
  uint32_t SecurityMode;
};
static_assert(sizeof(WirelessProfileEntry) == 260);
LM_CHECK(WirelessProfileEntry, Ssid, 128);
LM_CHECK(WirelessProfileEntry, SecurityMode, 256);

// 4 + 64 x 260 = 16644; the three pad bytes put entries at offset 4.
struct WirelessProfileList {
  uint8_t Count;
  uint8_t pad[3];
  WirelessProfileEntry entries[LM_MAX_PROFILES];
};
static_assert(sizeof(WirelessProfileList) == 16644);
LM_CHECK(WirelessProfileList, entries, 4);

// Unlike the other lists there is no padding: the count is followed directly by 64 names of 129
// bytes, 1 + 64 x 129 = 8257.
struct MultiProfileList {
  uint8_t Count;
  char names[LM_MAX_PROFILES][129];
};
static_assert(sizeof(MultiProfileList) == 8257);
LM_CHECK(MultiProfileList, names, 1);

// ---------------------------------------------------------------- switching

struct WirelessSwitchEntry {
  char ProfileName[128];
  char Ssid[128];
  char Security[16];
  uint8_t Included;
};
static_assert(sizeof(WirelessSwitchEntry) == 273);
LM_CHECK(WirelessSwitchEntry, Ssid, 128);
LM_CHECK(WirelessSwitchEntry, Security, 256);
LM_CHECK(WirelessSwitchEntry, Included, 272);

// Enabled and Count fill the first two bytes, then 64 entries of 273 bytes: 2 + 17472 = 17474.
struct WirelessSwitchList {
  uint8_t Enabled;
  uint8_t Count;
  WirelessSwitchEntry entries[LM_MAX_PROFILES];
};
static_assert(sizeof(WirelessSwitchList) == 17474);
LM_CHECK(WirelessSwitchList, Count, 1);
LM_CHECK(WirelessSwitchList, entries, 2);

struct EthernetSwitchEntry {
  char ProfileName[128];
  uint8_t MacCount;
  uint8_t Included;
};
static_assert(sizeof(EthernetSwitchEntry) == 130);
LM_CHECK(EthernetSwitchEntry, MacCount, 128);
LM_CHECK(EthernetSwitchEntry, Included, 129);

// Same shape as the wireless list with 130-byte entries: 2 + 64 x 130 = 8322.
struct EthernetSwitchList {
  uint8_t Enabled;
  uint8_t Count;
  EthernetSwitchEntry entries[LM_MAX_PROFILES];
};
static_assert(sizeof(EthernetSwitchList) == 8322);
LM_CHECK(EthernetSwitchList, Count, 1);
LM_CHECK(EthernetSwitchList, entries, 2);

// Both switch lists back to back, eth directly after the 17474-byte wireless list, 25796 bytes in
// all.
struct SwitchConfig {
  WirelessSwitchList wl;
  EthernetSwitchList eth;
};
static_assert(sizeof(SwitchConfig) == 25796);
LM_CHECK(SwitchConfig, eth, 17474);

// ---------------------------------------------------------------- status

struct AdapterStatus {
  char Description[128];
  char Interface[8];
  uint32_t Kind;   // 0 Ethernet, 1 wireless
  // A 1000 Mb/s link stores 1000 mod 256 = 232.
  uint8_t Speed;   // low byte of Mb/s
  uint8_t Status;  // 0 no link, 1 link not connected, 2 connected
  uint8_t Quality; // 0..100
  uint8_t pad;
};
static_assert(sizeof(AdapterStatus) == 144);
LM_CHECK(AdapterStatus, Interface, 128);
LM_CHECK(AdapterStatus, Kind, 136);
LM_CHECK(AdapterStatus, Speed, 140);
LM_CHECK(AdapterStatus, Status, 141);
LM_CHECK(AdapterStatus, Quality, 142);

// A full profile followed by adapter data: 8376 + 4 + 4 + 16 x 144 = 10688, with room for 16
// adapters.
struct ProfileStatus {
  LocationProfile profile;
  uint8_t AdapterIndex; // 0 Ethernet, 1 wireless
  uint8_t pad0[3];
  uint8_t AdapterCount; // 2
  uint8_t pad1[3];
  AdapterStatus adapters[16];
};
static_assert(sizeof(ProfileStatus) == 10688);
LM_CHECK(ProfileStatus, AdapterIndex, 8376);
LM_CHECK(ProfileStatus, AdapterCount, 8380);
LM_CHECK(ProfileStatus, adapters, 8384);

// ---------------------------------------------------------------- apply progress

struct ApplyStep {
  uint8_t id;
  uint8_t pad[3];
  int32_t state; // 0 pending, 1 done, -1 failed
};
static_assert(sizeof(ApplyStep) == 8);
LM_CHECK(ApplyStep, state, 4);

// 128 + 4 + 6 x 8 = 180 bytes; Steps has room for the six wireless steps.
struct ApplyProgress {
  char ProfileName[128];
  uint8_t StepCount;   // 4 Ethernet, 6 wireless
  uint8_t CurrentStep; // 0-based slot being worked on
  uint8_t pad[2];
  ApplyStep Steps[6];
};
static_assert(sizeof(ApplyProgress) == 180);
LM_CHECK(ApplyProgress, StepCount, 128);
LM_CHECK(ApplyProgress, CurrentStep, 129);
LM_CHECK(ApplyProgress, Steps, 132);

// Each slot carries its own id, so the slot position and the step it reports are separate values.
enum : uint8_t {
  STEP_ENABLE_ADAPTER = 0, STEP_RADIO_ON = 1, STEP_APPLY_SETTINGS = 2, STEP_CONNECT_AP = 3,
  STEP_AUTHENTICATE = 4, STEP_BROWSER = 5, STEP_WAIT_IP = 6
};
enum : int32_t { STEP_PENDING = 0, STEP_DONE = 1, STEP_FAILED = -1 };

// ---------------------------------------------------------------- notifications

struct MsgWord { // 96, 254, 512, 513
  uint32_t code;
  uint32_t value;
};
static_assert(sizeof(MsgWord) == 8);

struct MsgQuickStatus { // 255
  uint32_t code;
  uint32_t status;
  char ProfileName[128];
};
static_assert(sizeof(MsgQuickStatus) == 136);
LM_CHECK(MsgQuickStatus, ProfileName, 8);

// 4 + 10688 = 10692 bytes.
struct MsgFullStatus { // 256
  uint32_t code;
  ProfileStatus status;
};
static_assert(sizeof(MsgFullStatus) == 10692);

struct MsgApplyProgress { // 257
  uint32_t code;
  ApplyProgress progress;
};
static_assert(sizeof(MsgApplyProgress) == 184);

struct MsgNewNetwork { // 258
  uint32_t code;
  char mac[16];
};
static_assert(sizeof(MsgNewNetwork) == 20);

// ---------------------------------------------------------------- scan

struct AccessPointEntry {
  // 128 + 20 + 1 + 1 + 16 + 1 = 167 bytes with no padding, Channel being the last byte.
  char Essid[128];
  char Address[20]; // "%02X:%02X:..." upper case
  uint8_t Quality;
  uint8_t Encrypted;
  char Protocol[16];
  uint8_t Channel; // 255 when unknown
};
static_assert(sizeof(AccessPointEntry) == 167);
LM_CHECK(AccessPointEntry, Address, 128);
LM_CHECK(AccessPointEntry, Quality, 148);
LM_CHECK(AccessPointEntry, Encrypted, 149);
LM_CHECK(AccessPointEntry, Protocol, 150);
LM_CHECK(AccessPointEntry, Channel, 166);

constexpr int LM_MAX_APS = 32;
// 1 + 32 x 167 = 5345; RS_FINDWL adds the 4-byte code and 3 more bytes, 5352.
struct AccessPointList {
  uint8_t Count;
  AccessPointEntry entries[LM_MAX_APS];
};
static_assert(sizeof(AccessPointList) == 5345);
LM_CHECK(AccessPointList, entries, 1);

// ---------------------------------------------------------------- adapter configuration

constexpr int LM_CONF_KEYS = 11;
// 32 + 256 + 11 x 128 = 1696; Values holds one 128-byte text per configuration key.
struct AdapterInfo {
  char Interface[32];
  char Vendor[256];
  char Values[LM_CONF_KEYS][128];
};
static_assert(sizeof(AdapterInfo) == 1696);
LM_CHECK(AdapterInfo, Vendor, 32);
LM_CHECK(AdapterInfo, Values, 288);

// ---------------------------------------------------------------- profile archive

struct ArchiveHeader {
  uint32_t Version; // LM_FORMAT_VERSION
  uint32_t Count;   // then Count x 128-byte names, then Count records
};
static_assert(sizeof(ArchiveHeader) == 8);
LM_CHECK(ArchiveHeader, Count, 4);

#pragma pack(pop)
#undef LM_CHECK
