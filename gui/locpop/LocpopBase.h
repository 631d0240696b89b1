// locpop's popup: switches the wireless and Bluetooth radios and, when the
// global setting allows it, applies a profile with one click. Frameless,
// 516 x 360, centred, black. Closing it ends locpop.
//
// Skeleton: created at start-up and shown at once; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include <QDialog>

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

signals:
  // The popup was closed (ends locpop).
  void Closed();

protected:
  void closeEvent(QCloseEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_FnBase *Form_FnBase;
