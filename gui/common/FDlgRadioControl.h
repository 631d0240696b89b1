// A notice that the hardware radio switch is off. Every program creates one;
// the condition itself is reported by ConfirmWirelessRadioOn's message box.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TAnimate;

class TForm_RadioControl : public QDialog {
  Q_OBJECT
public:
  explicit TForm_RadioControl(QWidget *parent = nullptr);

  QPlainTextEdit *Memo_tip;
  TAnimate *Animate_Prompt;
  QPushButton *Btn_OK;

public slots:
  void Btn_OKClick();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
};
