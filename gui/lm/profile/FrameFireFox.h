// The browser proxy page: the home page and the proxy the browser uses
// while the profile is applied. Wizard page 8; editor page 5 ("Fire Fox").
#pragma once

#include "FrameInforBasic.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TFrame_IPControl;

class TFrame_FireFox : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_FireFox(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  QCheckBox *ChkBx_HomePage;
  QLabel *Label_HomePage;
  QLineEdit *Edit_HomePage;
  QGroupBox *GrpBx_ConfigProxy;
  QRadioButton *RdBtn_DirectConnect, *RdBtn_AutoDetect, *RdBtn_ManualProxy, *RdBtn_AutoProxy;
  QLineEdit *Edit_ProxyURL;
  QGroupBox *GrpBx_ManualSettings;
  QCheckBox *ChkBx_UseSameProxy;
  QLabel *Label_HTTP, *Label_HTTPPort;
  TFrame_IPControl *FmIPC_HTTPProxy, *FmIPC_SSLProxy, *FmIPC_FTPProxy, *FmIPC_GopherProxy, *FmIPC_SOCKSProxy;
  QLineEdit *Edit_HTTPPort, *Edit_SSLPort, *Edit_FTPPort, *Edit_GopherPort, *Edit_SOCKSPort;
  QWidget *Panel_OtherProxys;
  QRadioButton *RdBtn_Socksv4, *RdBtn_Socksv5;
  QLabel *Label_NoProxyFor;
  QLineEdit *Edit_NoProxyFor;

public slots:
  void ChkBx_HomePageClick();
  void ProxyTypeChanged(QRadioButton *chosen);
  void UpdateProxyControls();
  void ChkBx_UseSameProxyClick();

protected:
  // KeyFilter (key press) and SetDefaultPort (focus leaves) of the ports.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool IsPortField(QObject *o) const;
  // Shows a stored port whole (the field's length grows for it).
  static void LoadPort(QLineEdit *field, uint32_t port);
};
