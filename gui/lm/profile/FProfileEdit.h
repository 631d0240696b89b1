// The profile editor: the settings pages of a profile as tabs, saved on OK.
// Opened by the profile manager (Edit, Copy), by the main window's status
// pictures and by find wireless for a new profile of a scanned network.
// Created hidden at start-up and reused; every opener puts a record into
// Profile (or LoadProfile), chooses StartPage and the copy mode.
#pragma once

#include <string>

#include "FBasic.h"
#include "common/records.h"

class QPushButton;
class QTabWidget;
class TFrame_InforBasic;
class TFrame_Summary;
class TFrame_Adapter;
class TFrame_TCP_IP;
class TFrame_AdvDNS;
class TFrame_Wireless;
class TFrame_FireFox;
class TFrame_Firewall;
class TFrame_VPN;

class TForm_ProfileEdit : public TForm_Basic {
  Q_OBJECT
public:
  // The editor's page indices (StartPage). The WPA, 802.1x and WEP pages are
  // not editor pages: the wireless page reaches them as dialogs.
  enum Page : int {
    PageGeneral = 0,  // summary and name
    PageAdapter = 1,
    PageTCPIP = 2,
    PageAdvanced = 3, // advanced DNS
    PageWireless = 4,
    PageFireFox = 5,  // browser proxy
    PageSecurity = 6, // firewall
    PageVPN = 7,
    PageCount = 8,
    PageNone = -1
  };

  explicit TForm_ProfileEdit(QWidget *parent = nullptr);
  ~TForm_ProfileEdit() override;

  // The profile being edited (openers copy a record in, or LoadProfile).
  LocationProfile Profile{};
  // The page that showing the editor opens (0 until an opener sets it).
  int StartPage = PageGeneral;
  // The name may be changed and the profile is saved under the new name.
  uint8_t CopyMode = 0;

  // The General page's name field is editable only in copy mode.
  void SetCopyMode(bool flag);
  // Asks the daemon for the named profile (it replaces Profile on success),
  // then loads the page shown; answers whether the request succeeded.
  // The profile stored under these name bytes (see FetchStored).
  bool LoadProfile(const std::string &name);
  // Asks the daemon for the profile stored under these name bytes; on
  // success it replaces Profile, on failure Profile stays as it was. Every
  // opener starts the editor from this record, never from a copy that came
  // in a notification (the status notification carries no keys).
  bool FetchStored(const std::string &name);
  bool ExchangeCurrentPage(bool load);
  int CurrentPage() const;
  TFrame_InforBasic *PageAt(int index) const { return Pages[index]; }
  void BindPages();

  // Controls (object names as given).
  QTabWidget *PageControl;
  QWidget *TbSht_Summary, *TbSht_Adapters, *TbSht_TCPIP, *TbSht_AdvDNS, *TbSht_Wireless,
      *TbSht_FireFox, *TbSht_Firewall, *TbSht_VPN;
  TFrame_Summary *Frame_Summary;
  TFrame_Adapter *Frame_Adapter;
  TFrame_TCP_IP *Frame_TCP_IP;
  TFrame_AdvDNS *Frame_AdvDNS;
  TFrame_Wireless *Frame_Wireless;
  TFrame_FireFox *Frame_FireFox;
  TFrame_Firewall *Frame_Firewall;
  TFrame_VPN *Frame_VPN;
  QPushButton *Button_OK, *Button_Cancel, *Button_Help;
  // Page table: index -> page.
  TFrame_InforBasic *Pages[PageCount];

public slots:
  void FormShow();
  void PageControlChange(int index);
  void Button_OKClick();
  void Button_CancelClick();
  void Button_HelpClick();
  void Frame_AdapterRdGrp_SwitchRuleClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormCreate();
  int m_shown = PageGeneral; // the page stored when it is left
  bool m_noStore = false;    // showing StartPage: the page left is not stored
};

// The program's instance (null until it exists).
extern TForm_ProfileEdit *Form_ProfileEdit;
