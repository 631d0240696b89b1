// Find wireless: lists the networks a scan finds; connects to the chosen one
// (connect mode, lm) or hands it to the wireless page (selection mode).
// Shown by lm and locpop; in locpop Connect does nothing (ConnectEnabled
// stays false there).
//
// Every request waits with the window disabled, so a second one (another
// scan, a connect) cannot start while the first waits.
//
// Connecting to an open network that no profile knows: the daemon stores a
// wireless-only profile named after the network and applies it (see
// docs/wireless.md). Yes to "Do you want to save this profile?" opens the
// editor on that very name (EditNewProfile, set by lm), so the user edits
// the stored profile and saving replaces it: never a second profile.
#pragma once

#include <functional>
#include <string>

#include "FDlgBase.h"
#include "common/records.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TForm_FindWireless : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_FindWireless(QWidget *parent = nullptr);
  ~TForm_FindWireless() override;

  // false: connect mode (main window, locpop); true: selection mode (the
  // wireless page takes the picked network). Binds Button_Connect to
  // Action_Select or Action_Connect.
  void SetSelectMode(bool select);
  bool SelectMode() const { return m_selectMode; }

  // The last scan (Count 0 unless it succeeded).
  AccessPointList AccessPoints{};
  // The entry picked with OK in selection mode.
  int SelectedIndex = -1;
  // The picked entry after OK in selection mode (null when there is none).
  const AccessPointEntry *SelectedEntry() const;

  // lm: connect mode connects (locpop leaves it off: Connect does nothing).
  bool ConnectEnabled = false;
  // The name of the profile the daemon stored for an open network during
  // this show (empty when none): lm reloads its list when the window ends.
  std::string StoredProfile;
  // lm: after a connection to an open network that no profile knew and Yes
  // to "Do you want to save this profile?": the editor on the new profile
  // of that name (this window is hidden first and closed afterwards).
  std::function<void(const std::string &network)> EditNewProfile;

  QPlainTextEdit *Memo_Tip;
  QTreeWidget *LstView_Wireless;
  QPushButton *Button_ReScan;
  QPushButton *Button_Connect;
  QPushButton *Button_Cancel;
  QPushButton *Button_Help;
  QAction *Action_Connect;
  QAction *Action_Select;

public slots:
  void Rescan();
  void FormShow();
  void Button_ReScanClick();
  void Button_ConnectClick();
  void Button_HelpClick();
  void Action_SelectExecute();
  void Action_ConnectExecute();

protected:
  void showEvent(QShowEvent *event) override;

private:
  int SelectedRow() const;
  // The step after connecting to an open network that no profile knew.
  void OfferNewProfile(const std::string &network);

  bool m_selectMode = false;
};

// The program's instance (null until it exists).
extern TForm_FindWireless *Form_FindWireless;

