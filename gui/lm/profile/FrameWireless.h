// The wireless page: network name, connection type and the kind of
// security (detailed on the WEP, WPA or 802.1x page: wizard pages 7, 5, 6;
// in the editor the "Encryption Setting" button opens them as dialogs).
// Wizard page 4; editor page 4. It also opens find wireless (selection
// mode) and copy wireless.
#pragma once

#include <string>

#include "FrameInforBasic.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
struct AccessPointEntry;

class TFrame_Wireless : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_Wireless(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  // The Data Encryption item of a SecurityMode ("none" for 8; other values
  // leave the choice).
  void SelectEncryptionForMode(uint32_t mode);
  // Data Encryption items.
  enum Encryption : int { EncNone = 0, EncWEP = 1, EncWPA = 2, Enc8021X = 3 };
  // Takes a network picked in find wireless (SSID, channel, and its address
  // as the profile's one wired-network entry when the profile has learnt
  // no wired network; learnt entries are kept as they are).
  void TakeAccessPoint(const AccessPointEntry &e);

  QLabel *Label_LeftTip, *Label_SSID, *Label_Tip1, *Label_ConType, *Label_P2PChannel, *Label7;
  QLineEdit *Edit_SSID;
  QPushButton *Button_Find, *Button_Copy;
  QComboBox *CmbBx_ConnectionType, *CmbBx_P2PChannel;
  QFrame *Panel_KeySettings;
  QLabel *Label_RightTip, *Label_Encryption;
  QComboBox *CmbBx_Encryption;
  QPushButton *Btn_EncryptionSetting;

public slots:
  void CmbBx_ConnectionTypeChange();
  void CmbBx_EncryptionChange();
  void Btn_EncryptionSettingClick();
  void Button_FindClick();
  void Button_CopyClick();

private:
  // The network name shown in Edit_SSID: its bytes are stored while the
  // text is unchanged (a network name that is not UTF-8 survives).
  void ShowSsid(const std::string &bytes);
  std::string m_shownSsid;
  bool m_usable = true; // enabled by the last load
};

// The address text of a scan entry ("00:1A:2B:3C:4D:5E") as the profile's
// wired-network entries keep it: twelve lower-case hex digits (empty when
// the text is not six hex octets).
std::string ScanAddressToMac(const std::string &address);

// The wizard page after a security page (WPA, 802.1x, WEP): the browser
// page, or with Capture the VPN page (when chosen) or the summary.
uint8_t SecurityPageNext(const TFrame_InforBasic &page);
