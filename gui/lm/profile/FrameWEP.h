// The WEP page: access point authentication, key size, default key and
// the four keys. Wizard page 7; the page of the "Wireless Keys" dialog.
#pragma once

#include <cstdint>

#include "FrameInforBasic.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TMaskEditWithEchoMode;

class TFrame_WEP : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_WEP(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;
  // Fills the page from another profile's 740-byte wireless block (the
  // size captions and the key limits stay).
  void LoadFromWirelessBlock(const uint8_t *block);

  QLabel *Label_AccAuthentication, *Label_Encryption, *Label_WhichKey;
  QComboBox *CmbBx_AccAuthentication, *CmbBx_Encryption, *CmbBx_WhichKey;
  QGroupBox *GrpBx_Keys;
  QRadioButton *RdBtn_AlphaNum, *RdBtn_HexDigits;
  TMaskEditWithEchoMode *MaskEditWithEchoMode1, *MaskEditWithEchoMode2, *MaskEditWithEchoMode3,
      *MaskEditWithEchoMode4;
  QLabel *Label_Key[4];
  TMaskEditWithEchoMode *Keys[4];

public slots:
  void ApplyKeyFormat();
  void CmbBx_EncryptionChange();
  void CmbBx_AccAuthenticationChange() {}
};
