#include "UCancelRoute.h"

#include <QAbstractButton>
#include <QDialog>

void TCancelRoute::SetButton(QAbstractButton *button) {
  m_button = button;
}

QAbstractButton *TCancelRoute::Button(const QDialog *dialog) const {
  if (m_button) return m_button;
  if (!dialog) return nullptr;
  // The dialog's own button, not one of a window parented to it.
  for (const QString &name : {QStringLiteral("Button_Cancel"), QStringLiteral("Btn_Cancel")}) {
    const auto buttons = dialog->findChildren<QAbstractButton *>(name);
    for (QAbstractButton *b : buttons)
      if (b->window() == dialog) return b;
  }
  return nullptr;
}

bool TCancelRoute::Route(QDialog *dialog) {
  if (m_inCancel) return false;
  QAbstractButton *cancel = Button(dialog);
  if (!cancel) return false;
  if (!cancel->isEnabled()) return true;
  m_inCancel = true;
  const QPointer<QDialog> alive(dialog);
  cancel->click();
  if (alive) m_inCancel = false;
  return true;
}
