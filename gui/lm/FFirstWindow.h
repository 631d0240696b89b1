// The first-run window, shown by the main window's LoadProfiles when the
// daemon reports no profile: Next runs the wizard, Import reads profiles
// from an archive, Cancel ends lm.
//
// ShowFirstRun may be called again while the window's own modal loop runs
// (the wizard's Cancel reloads the main window, which shows the first-run
// window again); the window then shows again when that loop ends, instead
// of starting a second modal loop inside it.
#pragma once

#include "FBasic.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm_FirstWindow : public TForm_Basic {
  Q_OBJECT
public:
  explicit TForm_FirstWindow(QWidget *parent = nullptr);
  ~TForm_FirstWindow() override;

  // Shows the window modally, or again when its modal loop already runs.
  void ShowFirstRun();
  bool Running() const { return m_running; }

  QLabel *Label_Welcome, *Label_Next;
  QPlainTextEdit *Memo_Intro, *Memo_Version;
  QPushButton *fw_help2, *fw_Import, *fw_next, *fw_cancel, *fw_help;

public slots:
  void fw_nextClick();
  void fw_cancelClick();
  void fw_ImportClick();
  void fw_helpClick();

private:
  bool m_running = false;
  bool m_shownAgain = false;
};

// The program's instance (null until it exists).
extern TForm_FirstWindow *Form_FirstWindow;
