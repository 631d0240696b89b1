// The TCP/IP page: the address (DHCP or fixed) and the DNS servers.
// Wizard page 2; editor page 2 ("TCP/IP").
#pragma once

#include "FrameInforBasic.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TFrame_IPControl;
class TIPMaskEdit;

class TFrame_TCP_IP : public TFrame_InforBasic {
  Q_OBJECT
public:
  explicit TFrame_TCP_IP(QWidget *parent = nullptr);

  void LoadFromProfile() override;
  bool StoreToProfile() override;
  uint8_t NextPage() override;
  uint8_t PrevPage() override;

  // Checks.
  static bool CheckValue(int v);
  bool CheckEdit(TIPMaskEdit *edit);
  bool CheckIP(TFrame_IPControl *address);
  // The latch set after one of the page's check messages.
  uint8_t MessageShown = 0;

  QPlainTextEdit *Memo_Tip;
  QWidget *Panel_IP, *Panel_DNS;
  QRadioButton *RdBtn_ObtainIP, *RdBtn_SetIP, *RdBtn_ObtainDNS, *RdBtn_SetDNS;
  QGroupBox *GrpBx_IP, *GrpBx_DNS;
  QLabel *Label_IP, *Label_NetMask, *Label_Gateway, *Label_DNSTip, *Label_Tip;
  TFrame_IPControl *Frame_IP, *Frame_NetMask, *Frame_Gateway;
  QListWidget *LstBx_DNS;
  QToolButton *BitBtn_Up, *BitBtn_Down;
  QPushButton *Button_Add, *Button_Edit, *Button_Remove;

public slots:
  void RdBtn_ObtainIPClick();
  void RdBtn_SetIPClick();
  void RdBtn_ObtainDNSClick();
  void RdBtn_SetDNSClick();
  void UpdateDnsButtons();
  void LstBx_DNSClick();
  void BitBtn_UpClick();
  void BitBtn_DownClick();
  void Button_AddClick();
  void Button_EditClick();
  void Button_RemoveClick();
  void Frame_IPExit();
};
