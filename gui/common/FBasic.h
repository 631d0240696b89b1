// Base of the large windows: fixed 794 x 500, single border, white, centred,
// the program icon and the headline frame docked at the top. Derived windows
// put their controls into Body() and may add a menu bar above the headline.
#pragma once

#include <QDialog>

#include "UCancelRoute.h"

class QMenuBar;
class QVBoxLayout;
class TFrame_Headline;

class TForm_Basic : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Basic(QWidget *parent = nullptr);
  void SetHeadline(const QString &text);
  QWidget *Body() const { return m_body; }

  TFrame_Headline *Frame_Headline;

  // Escape and the close button take the Cancel button's path (see
  // UCancelRoute.h); a window whose Cancel is not "Button_Cancel" names it.
  void SetCancelButton(QAbstractButton *button) { m_cancelRoute.SetButton(button); }
  void reject() override;

protected:
  // Places a menu bar above the headline.
  void SetMenuBar(QMenuBar *bar);
  void showEvent(QShowEvent *event) override;

private:
  TCancelRoute m_cancelRoute;
  QVBoxLayout *m_layout;
  QWidget *m_body;
  bool m_centred = false;
};
