// locpop's popup: switches the wireless and Bluetooth radios and, when the
// global setting "allowLocpop=" allows it, applies a profile with one click.
// Frameless, 516 x 360, centred, black, white text. Closing it ends locpop.
//
// Pages: "Wireless Radio" (the radio rows, All Off) and, when allowed,
// "Location Profile" (the applied profile, Find Wireless, the owner-drawn
// profile list). Below them "Open Lumetra..." and "Close".
#pragma once

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "common/records.h"

class QAction;
class QLabel;
class QListWidget;
class QPainter;
class QTabWidget;
class QToolButton;

// One line of the profile list: the profile's adapter choice (picture
// index), whether it is the applied profile, and that profile's state.
class TListEntry {
public:
  int LinkType = 0;
  uint8_t IsCurrent = 0;
  int Status = 0;
};

class TForm_FnBase : public QDialog {
  Q_OBJECT
public:
  explicit TForm_FnBase(QWidget *parent = nullptr);
  ~TForm_FnBase() override;

  // ---- controls (names as given; tests find them by name too)
  QLabel *Image_masthead, *Label_Title;
  QToolButton *spdBtn_Close;
  QTabWidget *PageControl;
  QWidget *tbSht_Profiles, *tbSht_switch;
  // profile page
  QLabel *Label_current, *Label_CurrentProfile, *Label_Status1, *Label_status;
  QToolButton *spdbtn_FindWireless;
  QLabel *Label_Findwireless;
  QListWidget *LstBx_Profiles = nullptr;
  // radio page: headings and rows
  QLabel *Label_HeadRadio, *Label_HeadStatus, *Label_HeadChange;
  QLabel *Image_wl, *Label_Wl, *Label_WlStatus, *Label_WlSwitch;
  QToolButton *spdBtn_WlSwitch;
  QLabel *Image_bt, *Label_Bluetooth, *Label_BTStatus, *Label_BTSwitch;
  QToolButton *spdBtn_BTSwitch;
  QToolButton *spdBtn_AllSwitch;
  QLabel *Label_AllSwitch;
  // Shown instead of the rows when the machine has neither radio.
  QLabel *Label_NoRadio;
  // bottom links
  QToolButton *spdBtn_OpenLM, *spdBtn_Closeb;
  QLabel *Label_OpenLM, *Label_Close;
  // pictures: 0 wireless on, 1 wireless off, 2 Bluetooth on, 3 Bluetooth off
  QVector<QPixmap> ImgLst_Radios;
  // 0 current profile not connected, 1 connected
  QVector<QPixmap> ImgLst_Connect;
  // one per LinkType value (0 automatic, 1 Ethernet, 2 wireless)
  QVector<QPixmap> ImgLst_types;
  QAction *Action_TurnOnWL, *Action_TurnOffWL, *Action_TurnOnBT, *Action_TurnOffBT, *Action_AllOff,
      *Action_FindWireless;

  // The action each switch button runs (null in the hardware-switch look).
  QAction *WlSwitchAction() const { return m_wlAction; }
  QAction *BtSwitchAction() const { return m_btAction; }
  // Which picture of ImgLst_Radios each row shows.
  int WlPicture() const { return m_wlPicture; }
  int BtPicture() const { return m_btPicture; }
  // "allowLocpop=" was true and the bus registration was made (and is still
  // to be ended).
  bool ProfilePageAllowed() const { return m_pageAllowed; }
  bool ProfilesLoaded() const { return m_loaded; }
  const ProfileList &Profiles() const { return *m_list; }
  // The entry object of a list line (null beyond the list).
  const TListEntry *ListEntry(int line) const;

  // "lucidux sans" 14 points; where that family is not installed, the
  // desktop's sans-serif face at the same size.
  static QFont PopupFont();

  // Tests: replace how "Open Lumetra..." starts the manager's script (the
  // command line goes to the system shell without waiting for it; empty
  // function: a detached /bin/bash -c).
  static void SetScriptStarter(std::function<void(const std::string &line)> starter);
  // The manager's start line (below LUMETRA_ROOT).
  static std::string OpenLumetraCommand();

  // Draws one line of the profile list (called by the list's item painter).
  void LstBx_ProfilesDrawItem(QPainter *painter, int index, const QRect &rect, bool selected);

public slots:
  // Reads the radios and the setting and sets the rows and pages up (runs
  // on every show; the power-on question of a switched-off radio comes
  // right after the popup shows).
  void FormShow();
  void spdBtn_WlSwitchClick();
  void spdBtn_BTSwitchClick();
  void Action_TurnOnWLExecute();
  void Action_TurnOffWLExecute();
  void Action_TurnOnBTExecute();
  void Action_TurnOffBTExecute();
  void Action_AllOffExecute();
  void Action_FindWirelessExecute();
  void PageControlChange(int index);
  void FillProfileList();
  // A click on the list at pos (list coordinates): applies the line under
  // it, then closes the popup; nothing near the right edge.
  void LstBx_ProfilesClick(const QPoint &pos);
  // The close path: leave the bus if the popup joined it, close.
  void ClosePopup();
  // "Open Lumetra...": hide, start the manager, close (the bus is left as
  // the program ends).
  void spdBtn_OpenLMClick();

signals:
  // The popup was closed (ends locpop).
  void Closed();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Esc takes the close path (a hidden popup would leave locpop running).
  void reject() override;

private:
  void BuildMasthead();
  void BuildRadioPage();
  void BuildProfilePage();
  void BuildBottom();
  QToolButton *SpeedButton(const char *name, QWidget *parent);
  QLabel *TextLabel(const char *name, const QString &text, QWidget *parent);
  void LinkLabel(QLabel *label, QToolButton *button);
  void SetButtonDown(QToolButton *button, bool down);
  void SetWirelessRowVisible(bool visible);
  void SetBluetoothRowVisible(bool visible);
  void ShowWirelessState(bool on);
  void ShowBluetoothState(bool on);
  void ShowDisabledLook();
  void ConfirmRadio();
  bool ListMouseEvent(QEvent *event);
  void LeaveBus();

  std::unique_ptr<ProfileList> m_list;
  std::array<std::unique_ptr<TListEntry>, LM_MAX_PROFILES> m_entries;
  QAction *m_wlAction = nullptr, *m_btAction = nullptr;
  int m_wlPicture = 1, m_btPicture = 3;
  bool m_pageAllowed = false;
  bool m_loaded = false;
  bool m_closing = false;
  QHash<QObject *, QToolButton *> m_links; // linked label -> its button
};

// The program's instance (null until it exists).
extern TForm_FnBase *Form_FnBase;
