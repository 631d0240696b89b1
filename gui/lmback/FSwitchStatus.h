// The switch notice: the wireless hardware switch has just turned all radios
// on or off. The radio switch watcher of the progress window sets RadiosOn
// and shows it (not modally); it closes itself about 10 seconds after the
// last change, or on "&OK".
#pragma once

#include <QDialog>
#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class TAnimate;

class TForm_SwitchStatus : public QDialog {
  Q_OBJECT
public:
  explicit TForm_SwitchStatus(QWidget *parent = nullptr);
  ~TForm_SwitchStatus() override;

  // 1 when the radio-kill state is below 2 (set before each showing).
  uint8_t RadiosOn = 1;

  TAnimate *Animate;
  QPlainTextEdit *Memo_tip;
  QPushButton *Button_OK;

protected:
  void showEvent(QShowEvent *event) override;
};

// The program's instance (null until it exists).
extern TForm_SwitchStatus *Form_SwitchStatus;
