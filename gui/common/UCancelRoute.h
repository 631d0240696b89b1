// Escape and the title bar's close button of a dialog take exactly its
// Cancel path: QDialog turns both into reject(), and the dialog bases
// (TForm_DlgBase, TForm_Basic) hand reject() to this router, which clicks
// the dialog's Cancel button, so that whatever Cancel does (reloading,
// ending the program, leaving the stored record untouched) happens for all
// three. A Cancel handler that itself calls reject() or close() gets the
// plain QDialog behaviour (no loop).
#pragma once

#include <QPointer>

class QAbstractButton;
class QDialog;

class TCancelRoute {
public:
  // The dialog's Cancel button; without one, the dialog's own button named
  // "Button_Cancel" (or "Btn_Cancel") is used, and a dialog with neither
  // just closes.
  void SetButton(QAbstractButton *button);
  QAbstractButton *Button(const QDialog *dialog) const;
  // Runs the Cancel path for dialog's reject(); false when the caller
  // should do the plain reject (no Cancel button, or called from inside
  // the Cancel path). A disabled Cancel button makes Escape and the close
  // button do nothing, as a click on it would.
  bool Route(QDialog *dialog);

private:
  QPointer<QAbstractButton> m_button;
  bool m_inCancel = false;
};
