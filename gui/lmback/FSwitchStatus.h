// The switch notice: the wireless hardware switch has just turned all radios
// on or off.
//
// Skeleton: created hidden at start-up and reused; its behaviour comes with
// the window's own work (see docs/gui.md, "Adding a window").
#pragma once

#include <QDialog>

class TForm_SwitchStatus : public QDialog {
  Q_OBJECT
public:
  explicit TForm_SwitchStatus(QWidget *parent = nullptr);
  ~TForm_SwitchStatus() override;
};

// The program's instance (null until it exists).
extern TForm_SwitchStatus *Form_SwitchStatus;
