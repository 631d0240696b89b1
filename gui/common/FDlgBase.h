// Base of the dialogs: centred on the screen, no scaling, at least
// 600 x 520 unless the dialog sets its own size, the program icon and
// 12-point "Serif" text.
#pragma once

#include <QDialog>
#include <QIcon>

class TForm_DlgBase : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DlgBase(QWidget *parent = nullptr);

protected:
  void showEvent(QShowEvent *event) override;
};

// The program icon (compiled in).
QIcon ProgramIcon();
// Centres a top-level window on its screen.
void CentreOnScreen(QWidget *window);
