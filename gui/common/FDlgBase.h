// Base of the dialogs: centred on the screen, no scaling, at least
// 600 x 520 unless the dialog sets its own size, the program icon and
// 12-point "Serif" text.
#pragma once

#include <QDialog>
#include <QIcon>

#include "UCancelRoute.h"

class TForm_DlgBase : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DlgBase(QWidget *parent = nullptr);

  // Where the dialog appears when shown: centred on every show (the
  // default), centred on its first show only (later shows keep where the
  // user left it), or always at one fixed top-left position.
  enum class Placement { CentreEveryShow, CentreFirstShow, Fixed };
  void SetPlacement(Placement placement);
  // Placement::Fixed at the given position (moves the dialog now).
  void SetFixedPosition(const QPoint &topLeft);
  Placement CurrentPlacement() const { return m_placement; }

  // Escape and the close button take the Cancel button's path (see
  // UCancelRoute.h); a dialog whose Cancel is not "Button_Cancel" names it.
  void SetCancelButton(QAbstractButton *button) { m_cancelRoute.SetButton(button); }
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  TCancelRoute m_cancelRoute;
  Placement m_placement = Placement::CentreEveryShow;
  QPoint m_fixedPos;
  bool m_placed = false;
};

// The program icon (compiled in).
QIcon ProgramIcon();
// Centres a top-level window on its screen.
void CentreOnScreen(QWidget *window);
