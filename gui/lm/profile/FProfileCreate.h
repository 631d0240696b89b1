// The profile wizard: leads the user page by page from the name to the
// summary and saves the new profile. Created hidden at start-up and reused:
// every show starts again from a fresh record.
//
// The twelve pages sit in a page control without tabs; the pages answer
// which page follows or precedes (NextPage/PrevPage), and a page is stored
// (and checked) when the wizard leaves it: a page that refuses keeps the
// wizard on it.
#pragma once

#include "FBasic.h"
#include "common/records.h"

class QPushButton;
class QTabWidget;
class TFrame_InforBasic;
class TFrame_Name;
class TFrame_Adapter;
class TFrame_TCP_IP;
class TFrame_AdvDNS;
class TFrame_Wireless;
class TFrame_WPA;
class TFrame_80211;
class TFrame_WEP;
class TFrame_FireFox;
class TFrame_Firewall;
class TFrame_VPN;
class TFrame_Summary;

class TForm_ProfileCreate : public TForm_Basic {
  Q_OBJECT
public:
  // The wizard's page indices, in page order (what NextPage and PrevPage of
  // the pages answer).
  enum Page : int {
    PageName = 0,
    PageAdapter = 1,
    PageTCPIP = 2,
    PageDNS = 3,
    PageWireless = 4,
    PageWPA = 5,
    Page80211 = 6,
    PageWEP = 7,
    PageBrowser = 8,
    PageFirewall = 9,
    PageVPN = 10,
    PageSummary = 11,
    PageCount = 12
  };

  explicit TForm_ProfileCreate(QWidget *parent = nullptr);
  ~TForm_ProfileCreate() override;

  // The profile being created.
  LocationProfile Profile{};
  // "Capture current system settings" was chosen on the name page.
  uint8_t CaptureSettings = 0;

  // Headlines by page index.
  static const char *const PageHeadlines[PageCount];

  // Operations.
  void BindPages();
  void ResetWizard();
  // Enables Next; its caption is "&Next" when next is set, "&Save" otherwise.
  void SetNextButton(bool enabled, bool next);
  void SetBackButton(bool enabled, const QString &caption);
  void UpdateNavButtons(int page);
  void SaveNewProfile();
  // Index of the page shown.
  int CurrentPage() const;
  TFrame_InforBasic *PageAt(int index) const { return Pages[index]; }

  // Controls (object names as given).
  QTabWidget *PageControl;
  QWidget *TbSht_Name, *TbSht_Adapter, *TbSht_TCPIP, *TbSht_DNS, *TbSht_Wireless, *Tbs_WPA,
      *Tbs_80211, *TbSht_WEP, *TbSht_Browser, *TbSht_Firewall, *TbSht_VPN, *TbSht_Summary;
  TFrame_Name *Frame_Name;
  TFrame_Adapter *Frame_Adapter;
  TFrame_TCP_IP *Frame_TCP_IP;
  TFrame_AdvDNS *Frame_AdvDNS;
  TFrame_Wireless *Frame_Wireless;
  TFrame_WPA *Frame_WPA;
  TFrame_80211 *Frame_80211;
  TFrame_WEP *Frame_WEP;
  TFrame_FireFox *Frame_FireFox;
  TFrame_Firewall *Frame_Firewall;
  TFrame_VPN *Frame_VPN;
  TFrame_Summary *Frame_Summary;
  QPushButton *Button_Back, *Button_Next, *Button_Cancel, *Button_Help;
  // Page table: index -> page.
  TFrame_InforBasic *Pages[PageCount];

public slots:
  void FormShow();
  void Button_BackClick();
  void Button_NextClick();
  void Button_CancelClick();
  void Button_HelpClick();
  void PageControlChange(int index);
  void Frame_NameEdit_ProfileNameChange();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormCreate();
  // Shows page index: when store is set the page shown is stored first
  // (PageControlPageChanging) and may refuse; false then.
  bool ChangePage(int index, bool store);
  bool PageControlPageChanging();
  void NameMessage(const QString &text);
};

// The program's instance (null until it exists).
extern TForm_ProfileCreate *Form_ProfileCreate;
