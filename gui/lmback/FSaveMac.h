// The save-location dialog: attaches the Ethernet network just detected (the
// DHCP server's hardware address as twelve hex digits, DetectedMac) to a
// location profile, so that automatic switching recognises that network
// later. The progress window opens it when the daemon reports a wired
// network that no profile knows (notification 258).
#pragma once

#include <string>

#include "FDlgBase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TForm_SaveMac : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_SaveMac(QWidget *parent = nullptr);
  ~TForm_SaveMac() override;

  // Sets DetectedMac and shows the dialog modally, unless it is showing
  // already or the user may not change profiles (nothing could be saved).
  void OfferNetwork(const std::string &mac);

  std::string DetectedMac;

  QPlainTextEdit *Memo_Tips;
  QTreeWidget *ListView_Profiles;
  QLabel *Label_Comments;
  QLineEdit *Edit_Comments;
  QPushButton *Button_Save, *Button_Cancel;

public slots:
  void Button_SaveClick();
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormShow();
  bool m_onBus = false;
};

// The program's instance (null until it exists).
extern TForm_SaveMac *Form_SaveMac;
