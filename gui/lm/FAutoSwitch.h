// The automatic switching dialog: the wireless priority list and the Ethernet
// list with their on/off switches. The dialog edits its own copies of the
// daemon's two switch lists and saves both back on OK; the Ethernet tab
// opens the saved networks of one profile (TForm_MacDetail).
#pragma once

#include <memory>

#include "FDlgBase.h"
#include "common/records.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

class TForm_AutoSwitch : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_AutoSwitch(QWidget *parent = nullptr);
  ~TForm_AutoSwitch() override;

  // The dialog's copies of the lists (as loaded, then as moved).
  const WirelessSwitchList &WirelessList() const { return *m_wl; }
  const EthernetSwitchList &EthernetList() const { return *m_eth; }

  QTabWidget *PageControl;
  QWidget *TbSht_Wireless;
  QWidget *TbSht_Ethernet;
  QLabel *Memo_wlTipTop;
  QCheckBox *ChkBx_Wireless;
  QGroupBox *GrpBx_Wireless;
  QLabel *Memo_wlTipLower;
  QTreeWidget *LstView_Wireless;
  QPushButton *BitBtn_Up;
  QPushButton *BitBtn_Down;
  QCheckBox *ChkBx_Ethernet;
  QLabel *Memo_etTiptop;
  QTreeWidget *LstView_Ethernet;
  QPushButton *Button_Detail;
  QPushButton *Button_OK;
  QPushButton *Button_Cancel;
  QPushButton *Button_Help;

public slots:
  // Loads both lists from the daemon and fills the dialog; false (and the
  // dialog closes after its message) when either request failed.
  bool FormShow();
  void ChkBx_WirelessClick();
  void ChkBx_EthernetClick();
  void LstView_WirelessClick();
  void LstView_EthernetClick();
  void BitBtn_UpClick();
  void BitBtn_DownClick();
  void Button_DetailClick();
  void Button_OKClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Fill();
  void UpdateArrows();
  void MoveWireless(int from, int to);
  int SelectedRow(QTreeWidget *view) const;
  // Collects the dialog into the copies (the OK algorithm's first two steps).
  void Collect();

  std::unique_ptr<WirelessSwitchList> m_wl;
  std::unique_ptr<EthernetSwitchList> m_eth;
};

// The text a person reads for a saved network: the twelve hex digits the
// daemon compares, as aa:bb:cc:dd:ee:ff; anything else as it is.
QString MacForDisplay(const char (&mac)[16]);

// The program's instance (null until it exists).
extern TForm_AutoSwitch *Form_AutoSwitch;
