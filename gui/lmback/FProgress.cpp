/*
 * Shows the progress of a profile apply, driven by datagrams from the notification socket. Each
 * apply-progress record is copied into m_progress, and UpdateDisplay maps its current step onto
 * the bar, two step rows and the title. A new-network notice is passed to Form_SaveMac only after
 * the datagram handler returns. The Diagnostic Tools button joins the bus for a moment to fetch
 * the profile list and status for Form_Diagnose. A 500 ms timer polls the radio kill state and
 * shows or closes Form_SwitchStatus.
 */
#include "FProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "FDiagnose.h"
#include "FSaveMac.h"
#include "FSwitchStatus.h"
#include "TAnimate.h"
#include "TNotifySocket.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "URadio.h"
#include "UService.h"
#include "common/fields.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "libnetq/seams.h"

// Set by the constructor; the destructor clears it only while it still points at that dialog, so a
// newer dialog's pointer survives an older one's destruction.
TForm_Progress *Form_Progress = nullptr;

namespace {

QLabel *NewLabel(QWidget *parent, const char *name, const QRect &geometry) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(geometry);
  return l;
}

// Joins the bus as the given client for the lifetime of the object.
struct BusClient {
  // ok is true only when Com_Initialize returns 0, but the destructor calls Com_Finalize either
  // way, so leaving the scope always ends the session.
  explicit BusClient(int id) {
    ok = Com_Initialize(id, LockFilePath().c_str(), nullptr, BusDebugFlag) == 0;
  }
  ~BusClient() { Com_Finalize(); }
  bool ok;
};

} // namespace

TForm_Progress::TForm_Progress(QWidget *parent)
    : TForm_DlgBase(parent), m_list(new ProfileList{}), m_progress(new ApplyProgress{}) {
  setObjectName(QStringLiteral("Form_Progress"));
  setWindowTitle(QStringLiteral("Lumetra"));
  setMinimumSize(0, 0);
  setFixedSize(280, 150);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  QFont f(QStringLiteral("Sans Serif"));
  f.setPointSize(9);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  Label_Title = NewLabel(this, "Label_Title", QRect(10, 6, 260, 18));
  Label_Title->setText(QStringLiteral("trying location profile:"));
  Label_ProfileName = NewLabel(this, "Label_ProfileName", QRect(10, 24, 260, 18));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(10, 46, 260, 12);
  ProgressBar->setTextVisible(false);
  // Range 0..1 until the first progress record sets the maximum to its step count.
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  ProgressBar->setStyleSheet(QStringLiteral(
      "QProgressBar { border: 1px solid #7a8a9a; background: #eef2f6; }"
      "QProgressBar::chunk { background: #1f5fbf; }"));
  Animate1 = new TAnimate(this);
  Animate1->setObjectName(QStringLiteral("Animate1"));
  Animate1->setGeometry(10, 66, 16, 16);
  Label_StageInfo1 = NewLabel(this, "Label_StageInfo1", QRect(32, 64, 240, 20));
  Animate2 = new TAnimate(this);
  Animate2->setObjectName(QStringLiteral("Animate2"));
  Animate2->setGeometry(10, 88, 16, 16);
  Label_StageInfo2 = NewLabel(this, "Label_StageInfo2", QRect(32, 86, 240, 20));
  Animate2->hide();
  Label_StageInfo2->hide();

  Button_Fix = new QPushButton(QStringLiteral("&Diagnostic Tools"), this);
  Button_Fix->setObjectName(QStringLiteral("Button_Fix"));
  Button_Fix->setGeometry(10, 114, 130, 28);
  Button_Fix->hide();
  Button_Close = new QPushButton(QStringLiteral("&Close"), this);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  Button_Close->setGeometry(190, 114, 80, 28);
  connect(Button_Fix, &QPushButton::clicked, this, &TForm_Progress::Button_FixClick);
  connect(Button_Close, &QPushButton::clicked, this, &TForm_Progress::Button_CloseClick);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // Five seconds: TitleFrom starts this when the last step is done, and TimerTimer then hides the
  // dialog.
  Timer->setInterval(5000);
  connect(Timer, &QTimer::timeout, this, &TForm_Progress::TimerTimer);
  Timer_SwitchStatus = new QTimer(this);
  Timer_SwitchStatus->setObjectName(QStringLiteral("Timer_SwitchStatus"));
  // Polled every 500 ms, so the 20 ticks counted in Timer_SwitchStatusTimer come to about ten
  // seconds.
  Timer_SwitchStatus->setInterval(500);
  connect(Timer_SwitchStatus, &QTimer::timeout, this, &TForm_Progress::Timer_SwitchStatusTimer);

  IdUDPServer = new TNotifySocket(this);
  connect(IdUDPServer, &TNotifySocket::Received, this, &TForm_Progress::IdUDPServerUDPRead);
  connect(IdUDPServer, &TNotifySocket::Oversized, this,
          [] { ShowMessage(QStringLiteral("message buf is too big!")); });
  Form_Progress = this;

  // OnCreate.
  ShowProgress = ReadBoolSetting(SettingFilePath(), "displayProcess=") ? 1 : 0;
  SetFixedPosition(QPoint(50, 50));
  // -1 means no kill state seen yet, so the first poll only records the state and shows no notice.
  LastRfKill = -1;
  // A failure is only logged and construction carries on.
  if (!InitSocket()) dprintf("lmback: both notification ports are taken\n");
  Timer_SwitchStatus->start();
}

TForm_Progress::~TForm_Progress() {
  // FormClose: the watcher stops, the socket goes.
  Timer_SwitchStatus->stop();
  IdUDPServer->Close();
  if (Form_Progress == this) Form_Progress = nullptr;
  delete m_list;
  delete m_progress;
}

bool TForm_Progress::InitSocket() {
  return IdUDPServer->Open(LM_PORT_LMBACK, LM_PORT_LMBACK_ALT);
}

QString TForm_Progress::StepText(int id) {
  static const char *const texts[] = {
      "Enabling the network adapter ...",        "Powering on wireless radio ...",
      "Applying locaion profile settings ...",    "Connecting to wireless access point ...",
      "Authenticating credentials with network ...", "Applying browser settings ...",
      "Waiting for IP configuration ..."};
  // Ids 0..6 index the texts; any other id gives an empty string.
  if (id < 0 || id > 6) return QString();
  return QString::fromLatin1(texts[id]);
}

// Passes only twelve hex digits followed by a terminator: "0123456789ab" passes, while an 11-digit
// text fails at index 11, where the terminator is not a hex digit. Bytes after index 12 are not
// looked at.
bool TForm_Progress::IsMacText(const char (&text)[16]) {
  for (int i = 0; i < 12; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return text[12] == '\0';
}

void TForm_Progress::IdUDPServerUDPRead(uint32_t code, const QByteArray &datagram) {
  if (code == MSG_APPLY_PROGRESS) {
    // ShowProgress comes from the displayProcess setting; when it is 0, progress records are
    // dropped and the dialog never appears.
    if (!ShowProgress) return;
    MsgApplyProgress m;
    std::memcpy(&m, datagram.constData(), sizeof m);
    HandleApplyProgress(m.progress);
    return;
  }
  // Notices are ignored while no Form_SaveMac exists.
  if (code == MSG_NEW_NETWORK && Form_SaveMac) {
    MsgNewNetwork m;
    std::memcpy(&m, datagram.constData(), sizeof m);
    if (!IsMacText(m.mac)) {
      dprintf("lmback: a new-network notice without an address dropped\n");
      return;
    }
    const std::string mac = lm_get_text(m.mac);
    dprintf("lmback: a wired network no profile knows: %s\n", mac.c_str());
    // Shown once this datagram's handler has returned, so that progress
    // datagrams keep arriving while the dialog is open.
    QMetaObject::invokeMethod(
        this, [mac] { if (Form_SaveMac) Form_SaveMac->OfferNetwork(mac); }, Qt::QueuedConnection);
  }
}

void TForm_Progress::HandleApplyProgress(const ApplyProgress &progress) {
  // UpdateDisplay and TitleFrom both read this copy, so they see the same record.
  std::memcpy(m_progress, &progress, sizeof progress);
  UpdateDisplay();
}

void TForm_Progress::SetPicture(TAnimate *animate, int32_t state) {
  static const char *const files[] = {"prog_fai.gif", "prog_pro.gif", "prog_suc.gif"};
  // States -1, 0 and 1 map to indexes 0, 1 and 2 of files, so -1 picks prog_fai.gif. Any other
  // state leaves the picture unchanged.
  if (state < -1 || state > 1) return;
  animate->SetFileName(PicturePath(QString::fromLatin1(files[state + 1])));
}

void TForm_Progress::SetTitle(const QString &text, bool bold) {
  Label_Title->setText(text);
  QFont f = Label_Title->font();
  f.setBold(bold);
  Label_Title->setFont(f);
}

void TForm_Progress::UpdateDisplay() {
  const ApplyProgress &p = *m_progress;
  // The step count is clamped to the record's six slots.
  const int n = std::min<int>(p.StepCount, 6);
  const int c = p.CurrentStep;
  // Records with no steps, or whose current step is not below the clamped count, change nothing.
  if (n < 1 || c >= n) return;
  Label_ProfileName->setText(FieldText(p.ProfileName));
  ProgressBar->setMaximum(n);
  ProgressBar->setValue(c);
  // Only a step-0 record whose first step is pending opens and resets the dialog. A step-0 record
  // in any other state falls through and updates row 1 from Steps[0].
  if (c == 0) {
    // An apply starts.
    SetPicture(Animate1, STEP_PENDING);
    Animate1->SetActive(true);
    Label_StageInfo1->setText(StepText(STEP_ENABLE_ADAPTER));
    Animate2->SetActive(false);
    Animate2->hide();
    Label_StageInfo2->hide();
    if (p.Steps[0].state == STEP_PENDING) {
      show();
      raise();
      Timer->stop();
      Button_Fix->hide();
      SetTitle(QStringLiteral("Attempting connection with profile:"), false);
      return;
    }
  }
  // Later records update only a visible dialog, so once it is closed or timed out, it stays hidden
  // until the next apply starts.
  if (!isVisible()) return;
  // Example: with n = 4 and c = 2, the bar reads 2 of 4, row 1 shows Steps[1], and the title and
  // row 2 follow Steps[2].
  const int i = c == 0 ? 0 : c - 1;
  SetPicture(Animate1, p.Steps[i].state);
  Label_StageInfo1->setText(StepText(p.Steps[i].id));
  TitleFrom(c);
  if (c >= 2) {
    SetPicture(Animate2, p.Steps[c].state);
    Animate2->show();
    Animate2->SetActive(true);
    Label_StageInfo2->setText(StepText(p.Steps[c].id));
    Label_StageInfo2->show();
  }
}

void TForm_Progress::TitleFrom(int k) {
  const ApplyProgress &p = *m_progress;
  // The title follows step k's state. A done step also moves the bar one past the current step,
  // capped at the maximum, and hides the Fix button.
  switch (p.Steps[k].state) {
  case STEP_FAILED:
    SetTitle(QStringLiteral("Connection Failed."), true);
    Button_Fix->show();
    break;
  case STEP_PENDING:
    Label_Title->setText(QStringLiteral("Attempting connection with profile:"));
    break;
  case STEP_DONE:
    SetTitle(QStringLiteral("Connection Successful."), true);
    // Only the last slot starts the hide timer: with StepCount 4, k must be 3. With StepCount 9,
    // the count is clamped to 6, so k must be 5.
    if (k == std::min<int>(p.StepCount, 6) - 1) Timer->start();
    ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum()));
    Button_Fix->hide();
    break;
  default:
    break;
  }
}

void TForm_Progress::TimerTimer() {
  Timer->stop();
  hide();
}

void TForm_Progress::Button_CloseClick() {
  hide();
}

void TForm_Progress::Button_FixClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool listOk = false, statusOk = false;
  auto status = std::make_unique<ProfileStatus>();
  // Zeroed so that no stale bytes reach Form_Diagnose if the status request fills only part of it.
  std::memset(status.get(), 0, sizeof *status);
  {
    // The bus session lasts only for this block, so it has ended before any message box or the
    // diagnose dialog opens.
    BusClient bus(4);
    listOk = RequestProfileList(m_list, true);
    // Status is requested only for the list's current profile, and only when the list request
    // succeeded.
    if (listOk) statusOk = RequestProfileStatus(lm_get_text(m_list->CurrentProfile), status.get());
  }
  QApplication::restoreOverrideCursor();
  if (!listOk) {
    ShowMessage(QStringLiteral("Get Wireless Profile List Error!"));
    return;
  }
  if (!statusOk) {
    ShowMessage(QStringLiteral("Get Wireless Profile Status Error!"));
    return;
  }
  if (!Form_Diagnose) return;
  Form_Diagnose->Details = true;
  Form_Diagnose->SetData(*m_list, *status);
  hide();
  // The dialog hides itself before the modal diagnose window runs.
  Form_Diagnose->exec();
}

void TForm_Progress::Timer_SwitchStatusTimer() {
  // Without a wireless adapter the poll returns at once, so Ticks do not advance and an open
  // notice is not closed here.
  if (!IsWirelessPresent()) return;
  const int s = GetRfKillState();
  if (s != LastRfKill) {
    // States below 2 count as radios on. A change between 0 and 1 is treated as software-only: it
    // closes the notice without showing it again. A change such as 1 to 2 reopens it with RadiosOn
    // 0.
    if (LastRfKill >= 0 && Form_SwitchStatus) {
      Form_SwitchStatus->close();
      Form_SwitchStatus->RadiosOn = s < 2 ? 1 : 0;
      const bool softwareOnly = (LastRfKill == 0 && s == 1) || (LastRfKill == 1 && s == 0);
      if (!softwareOnly) {
        Form_SwitchStatus->show();
        Form_SwitchStatus->raise();
      }
    }
    // Each change restarts the count. After 20 polls without a change, the notice is closed on
    // every later poll.
    Ticks = 0;
    LastRfKill = s;
  }
  if (Ticks < 20) ++Ticks;
  if (Ticks >= 20 && Form_SwitchStatus) Form_SwitchStatus->close();
}
