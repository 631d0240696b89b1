// lmback's progress window: shows the steps of an apply as the daemon's
// progress notifications arrive (UDP, port 8980 or 8981), hides itself 5
// seconds after success, offers "&Diagnostic Tools" after a failure; it
// also watches the wireless hardware switch and shows the switch notice,
// and opens the save-location dialog when the daemon reports a wired
// network that no profile knows (notification 258).
// It sits at 50, 50 (it never re-centres) and stays on top.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "FDlgBase.h"
#include "common/records.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TAnimate;
class TNotifySocket;

class TForm_Progress : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Progress(QWidget *parent = nullptr);
  ~TForm_Progress() override;

  // Opens the notification socket (8980, else 8981).
  bool InitSocket();

  // The text lmback shows for a step identifier ("" for an unknown one).
  static QString StepText(int id);
  // The address field of a new-network notice: twelve hexadecimal digits
  // and a zero.
  static bool IsMacText(const char (&text)[16]);

  TNotifySocket *IdUDPServer;
  // The profile list the Fix button and the save-location dialog use.
  ProfileList &CurProfileList() { return *m_list; }
  const ApplyProgress &CurProgress() const { return *m_progress; }

  // The value of "displayProcess=" read at creation.
  uint8_t ShowProgress = 0;
  // The switch watcher's last radio-kill state (-1 before the first
  // reading) and its ticks since the last change.
  int LastRfKill = -1;
  int Ticks = 0;

  QLabel *Label_Title, *Label_ProfileName;
  QProgressBar *ProgressBar;
  TAnimate *Animate1, *Animate2;
  QLabel *Label_StageInfo1, *Label_StageInfo2;
  QPushButton *Button_Fix, *Button_Close;
  QTimer *Timer, *Timer_SwitchStatus;

public slots:
  // One datagram (code and the whole record, as the socket hands it over).
  void IdUDPServerUDPRead(uint32_t code, const QByteArray &datagram);
  // Copies a progress record in and redraws (what a 257 does).
  void HandleApplyProgress(const ApplyProgress &progress);
  void TimerTimer();
  void Button_CloseClick();
  void Button_FixClick();
  void Timer_SwitchStatusTimer();

private:
  void UpdateDisplay();
  void TitleFrom(int k);
  void SetPicture(TAnimate *animate, int32_t state);
  void SetTitle(const QString &text, bool bold);

  ProfileList *m_list;
  ApplyProgress *m_progress;
};

// The program's instance (null until it exists).
extern TForm_Progress *Form_Progress;
