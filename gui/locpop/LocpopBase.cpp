#include "LocpopBase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "FDlgBase.h"
#include "FFindWireless.h"
#include "UMessage.h"
#include "UPicture.h"
#include "URadio.h"
#include "UService.h"
#include "common/paths.h"
#include "common/settings.h"
#include "courier/courier.h"
#include "libnetq/seams.h"

TForm_FnBase *Form_FnBase = nullptr;

namespace {

std::function<void(const std::string &)> g_scriptStarter;

QPixmap Picture(const char *name) {
  return LoadPicture(PicturePath(QString::fromLatin1(name)));
}

} // namespace

// ---------------------------------------------------------------- creation

TForm_FnBase::TForm_FnBase(QWidget *parent) : QDialog(parent), m_list(new ProfileList) {
  std::memset(m_list.get(), 0, sizeof *m_list);
  setObjectName(QStringLiteral("Form_FnBase"));
  setWindowTitle(QStringLiteral("Brelloc Lumetra"));
  setWindowIcon(ProgramIcon());
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(516, 360);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  pal.setColor(QPalette::Base, Qt::black);
  pal.setColor(QPalette::Text, Qt::white);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  setPalette(pal);
  setFont(PopupFont());

  ImgLst_Radios = {Picture("radio_wl_on.png"), Picture("radio_wl_off.png"),
                   Picture("radio_bt_on.png"), Picture("radio_bt_off.png")};
  ImgLst_Connect = {Picture("connect_off.png"), Picture("connect_on.png")};
  ImgLst_types = {Picture("profile_auto.png"), Picture("profile_eth.png"),
                  Picture("profile_wl.png")};

  auto action = [this](const char *name, void (TForm_FnBase::*slot)()) {
    auto *a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  Action_TurnOnWL = action("Action_TurnOnWL", &TForm_FnBase::Action_TurnOnWLExecute);
  Action_TurnOffWL = action("Action_TurnOffWL", &TForm_FnBase::Action_TurnOffWLExecute);
  Action_TurnOnBT = action("Action_TurnOnBT", &TForm_FnBase::Action_TurnOnBTExecute);
  Action_TurnOffBT = action("Action_TurnOffBT", &TForm_FnBase::Action_TurnOffBTExecute);
  Action_AllOff = action("Action_AllOff", &TForm_FnBase::Action_AllOffExecute);
  Action_FindWireless = action("Action_FindWireless", &TForm_FnBase::Action_FindWirelessExecute);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  outer->setSpacing(6);
  BuildMasthead();
  outer->addWidget(Image_masthead);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setDocumentMode(true);
  // Styled on the tab bar only: a style sheet on the page control would
  // take the popup's palette and face from the pages.
  PageControl->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { background: #1a1a1a; color: #c8c8c8; padding: 4px 0px;"
                     " border: 1px solid #3a4a5a; border-bottom: none; margin-right: 4px; }"
                     "QTabBar::tab:selected { background: #24405a; color: white; }"));
  tbSht_Profiles = new QWidget;
  tbSht_Profiles->setObjectName(QStringLiteral("tbSht_Profiles"));
  tbSht_switch = new QWidget;
  tbSht_switch->setObjectName(QStringLiteral("tbSht_switch"));
  PageControl->addTab(tbSht_Profiles, QStringLiteral("     Location Profile     "));
  PageControl->addTab(tbSht_switch, QStringLiteral("     Wireless Radio     "));
  PageControl->setCurrentWidget(tbSht_switch);
  BuildProfilePage();
  BuildRadioPage();
  auto *pages = new QHBoxLayout;
  pages->setContentsMargins(8, 0, 8, 0);
  pages->addWidget(PageControl);
  outer->addLayout(pages, 1);
  connect(PageControl, &QTabWidget::currentChanged, this, &TForm_FnBase::PageControlChange);

  BuildBottom();
  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(16, 0, 16, 0);
  bottom->setSpacing(6);
  bottom->addWidget(spdBtn_OpenLM);
  bottom->addWidget(Label_OpenLM);
  bottom->addStretch(1);
  bottom->addWidget(spdBtn_Closeb);
  bottom->addWidget(Label_Close);
  outer->addLayout(bottom);

  Form_FnBase = this;
}

TForm_FnBase::~TForm_FnBase() {
  LeaveBus();
  if (Form_FnBase == this) Form_FnBase = nullptr;
}

QFont TForm_FnBase::PopupFont() {
  const QString family = QStringLiteral("lucidux sans");
  QFont font;
  if (QFontDatabase::hasFamily(family)) {
    font = QFont(family);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSize(14);
  return font;
}

QToolButton *TForm_FnBase::SpeedButton(const char *name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setIcon(QIcon(Picture("pop_button.png")));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(26, 26);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  connect(b, &QToolButton::pressed, this, [this, b] { SetButtonDown(b, true); });
  connect(b, &QToolButton::released, this, [this, b] { SetButtonDown(b, false); });
  return b;
}

QLabel *TForm_FnBase::TextLabel(const char *name, const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

void TForm_FnBase::LinkLabel(QLabel *label, QToolButton *button) {
  m_links.insert(label, button);
  label->installEventFilter(this);
  label->setCursor(Qt::PointingHandCursor);
}

void TForm_FnBase::SetButtonDown(QToolButton *button, bool down) {
  button->setDown(down);
  button->setIcon(QIcon(Picture(down ? "pop_button_down.png" : "pop_button.png")));
}

void TForm_FnBase::BuildMasthead() {
  Image_masthead = new QLabel(this);
  Image_masthead->setObjectName(QStringLiteral("Image_masthead"));
  Image_masthead->setFixedSize(516, 56);
  Image_masthead->setPixmap(Picture("masthead.png"));
  Label_Title = TextLabel("Label_Title", QStringLiteral("Brelloc Lumetra"), Image_masthead);
  QFont bold = PopupFont();
  bold.setBold(true);
  Label_Title->setFont(bold);
  Label_Title->setAttribute(Qt::WA_TranslucentBackground);
  Label_Title->move(16, 8);
  Label_Title->resize(400, 40);
  Label_Title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  spdBtn_Close = new QToolButton(Image_masthead);
  spdBtn_Close->setAccessibleName(QStringLiteral("Close"));
  spdBtn_Close->setObjectName(QStringLiteral("spdBtn_Close"));
  spdBtn_Close->setAutoRaise(true);
  spdBtn_Close->setFocusPolicy(Qt::NoFocus);
  spdBtn_Close->setIcon(QIcon(Picture("pop_close.png")));
  spdBtn_Close->setIconSize(QSize(20, 20));
  spdBtn_Close->setGeometry(516 - 8 - 22, 6, 22, 22);
  spdBtn_Close->setCursor(Qt::PointingHandCursor);
  spdBtn_Close->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; }"));
  connect(spdBtn_Close, &QToolButton::clicked, this, &TForm_FnBase::ClosePopup);
}

void TForm_FnBase::BuildRadioPage() {
  QWidget *page = tbSht_switch;
  auto *grid = new QGridLayout(page);
  grid->setContentsMargins(4, 10, 4, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(8);
  QFont head = PopupFont();
  head.setPointSize(10);
  head.setBold(true);
  auto heading = [&](const char *name, const char *text) {
    QLabel *l = TextLabel(name, QString::fromLatin1(text), page);
    l->setFont(head);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0xa8, 0xb8, 0xc8));
    l->setPalette(p);
    return l;
  };
  Label_HeadRadio = heading("Label_HeadRadio", "Radio");
  Label_HeadStatus = heading("Label_HeadStatus", "Status");
  Label_HeadChange = heading("Label_HeadChange", "Click to Change Status");
  grid->addWidget(Label_HeadRadio, 0, 0, 1, 2);
  grid->addWidget(Label_HeadStatus, 0, 2);
  grid->addWidget(Label_HeadChange, 0, 3, 1, 2);

  auto picture = [&](const char *name) {
    auto *l = new QLabel(page);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(32, 32);
    return l;
  };
  Image_wl = picture("Image_wl");
  Label_Wl = TextLabel("Label_Wl", QStringLiteral("802.11 Wireless Radio"), page);
  Label_WlStatus = TextLabel("Label_WlStatus", QString(), page);
  spdBtn_WlSwitch = SpeedButton("spdBtn_WlSwitch", page);
  spdBtn_WlSwitch->setAccessibleName(QStringLiteral("Switch the 802.11 wireless radio"));
  Label_WlSwitch = TextLabel("Label_WlSwitch", QString(), page);
  Image_bt = picture("Image_bt");
  Label_Bluetooth = TextLabel("Label_Bluetooth", QStringLiteral("Bluetooth Radio"), page);
  Label_BTStatus = TextLabel("Label_BTStatus", QString(), page);
  spdBtn_BTSwitch = SpeedButton("spdBtn_BTSwitch", page);
  spdBtn_BTSwitch->setAccessibleName(QStringLiteral("Switch the Bluetooth radio"));
  Label_BTSwitch = TextLabel("Label_BTSwitch", QString(), page);
  spdBtn_AllSwitch = SpeedButton("spdBtn_AllSwitch", page);
  spdBtn_AllSwitch->setAccessibleName(QStringLiteral("All radios off"));
  Label_AllSwitch = TextLabel("Label_AllSwitch", QStringLiteral("All Off"), page);

  int row = 1;
  for (auto cells : {std::array<QWidget *, 5>{Image_wl, Label_Wl, Label_WlStatus, spdBtn_WlSwitch,
                                              Label_WlSwitch},
                     std::array<QWidget *, 5>{Image_bt, Label_Bluetooth, Label_BTStatus,
                                              spdBtn_BTSwitch, Label_BTSwitch}}) {
    for (int c = 0; c < 5; ++c)
      grid->addWidget(cells[c], row, c);
    ++row;
  }
  grid->addWidget(spdBtn_AllSwitch, row, 3);
  grid->addWidget(Label_AllSwitch, row, 4);
  Label_NoRadio =
      TextLabel("Label_NoRadio", QStringLiteral("No wireless or Bluetooth radio was found."), page);
  Label_NoRadio->setEnabled(false);
  Label_NoRadio->hide();
  grid->addWidget(Label_NoRadio, row + 1, 0, 1, 5);
  // The columns keep their places whichever rows are hidden.
  grid->setColumnMinimumWidth(0, 32);
  grid->setColumnMinimumWidth(1, Label_Wl->sizeHint().width());
  grid->setColumnMinimumWidth(2, Label_WlStatus->fontMetrics().horizontalAdvance("Off") + 8);
  grid->setColumnMinimumWidth(3, spdBtn_AllSwitch->width());
  grid->setColumnStretch(4, 1);
  grid->setRowStretch(row + 2, 1);

  connect(spdBtn_WlSwitch, &QToolButton::clicked, this, &TForm_FnBase::spdBtn_WlSwitchClick);
  connect(spdBtn_BTSwitch, &QToolButton::clicked, this, &TForm_FnBase::spdBtn_BTSwitchClick);
  connect(spdBtn_AllSwitch, &QToolButton::clicked, Action_AllOff, &QAction::trigger);
  LinkLabel(Label_WlSwitch, spdBtn_WlSwitch);
  LinkLabel(Label_BTSwitch, spdBtn_BTSwitch);
  LinkLabel(Label_AllSwitch, spdBtn_AllSwitch);
}

void TForm_FnBase::BuildBottom() {
  spdBtn_OpenLM = SpeedButton("spdBtn_OpenLM", this);
  spdBtn_OpenLM->setAccessibleName(QStringLiteral("Open Lumetra..."));
  Label_OpenLM = TextLabel("Label_OpenLM", QStringLiteral("Open Lumetra..."), this);
  spdBtn_Closeb = SpeedButton("spdBtn_Closeb", this);
  spdBtn_Closeb->setAccessibleName(QStringLiteral("Close"));
  Label_Close = TextLabel("Label_Close", QStringLiteral("Close"), this);
  connect(spdBtn_OpenLM, &QToolButton::clicked, this, &TForm_FnBase::spdBtn_OpenLMClick);
  connect(spdBtn_Closeb, &QToolButton::clicked, this, &TForm_FnBase::ClosePopup);
  LinkLabel(Label_OpenLM, spdBtn_OpenLM);
  LinkLabel(Label_Close, spdBtn_Closeb);
}

// ---------------------------------------------------------------- showing

void TForm_FnBase::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm_FnBase::FormShow() {
  m_loaded = false;
  m_closing = false;
  // The hardware message or the power-on question, once the popup is up.
  if (GetRfKillState() >= 1) QTimer::singleShot(0, this, &TForm_FnBase::ConfirmRadio);

  const bool wireless = IsWirelessPresent(nullptr);
  const bool bluetooth = IsBluetoothPresent();
  SetWirelessRowVisible(wireless);
  SetBluetoothRowVisible(bluetooth);
  const bool allOff = wireless && bluetooth;
  spdBtn_AllSwitch->setVisible(allOff);
  Label_AllSwitch->setVisible(allOff);
  Label_NoRadio->setVisible(!wireless && !bluetooth);

  if (GetRfKillState() < 2) {
    if (wireless) ShowWirelessState(IsWirelessRadioOn(nullptr));
    if (bluetooth) ShowBluetoothState(IsBluetoothEnabled());
  } else {
    ShowDisabledLook();
  }

  if (ReadBoolSetting(SettingFilePath(), KEY_ALLOW_LOCPOP)) {
    if (!m_pageAllowed && Com_Initialize(3, LockFilePath().c_str(), nullptr, BusDebugFlag) == 0)
      m_pageAllowed = true;
  }
  if (!m_pageAllowed) {
    PageControl->setCurrentWidget(tbSht_switch);
    PageControl->setTabVisible(PageControl->indexOf(tbSht_Profiles), false);
    PageControl->tabBar()->hide();
  } else {
    PageControl->setTabVisible(PageControl->indexOf(tbSht_Profiles), true);
    PageControl->tabBar()->show();
  }
}

void TForm_FnBase::ConfirmRadio() {
  ConfirmWirelessRadioOn();
  // A radio powered on by the answer shows as on.
  if (GetRfKillState() < 2 && Image_wl->isVisibleTo(this))
    ShowWirelessState(IsWirelessRadioOn(nullptr));
}

void TForm_FnBase::SetWirelessRowVisible(bool visible) {
  for (QWidget *w :
       {static_cast<QWidget *>(Image_wl), static_cast<QWidget *>(Label_Wl),
        static_cast<QWidget *>(Label_WlStatus), static_cast<QWidget *>(spdBtn_WlSwitch),
        static_cast<QWidget *>(Label_WlSwitch), static_cast<QWidget *>(spdbtn_FindWireless),
        static_cast<QWidget *>(Label_Findwireless)})
    w->setVisible(visible);
}

void TForm_FnBase::SetBluetoothRowVisible(bool visible) {
  for (QWidget *w :
       {static_cast<QWidget *>(Image_bt), static_cast<QWidget *>(Label_Bluetooth),
        static_cast<QWidget *>(Label_BTStatus), static_cast<QWidget *>(spdBtn_BTSwitch),
        static_cast<QWidget *>(Label_BTSwitch)})
    w->setVisible(visible);
}

void TForm_FnBase::ShowWirelessState(bool on) {
  m_wlAction = on ? Action_TurnOffWL : Action_TurnOnWL;
  Label_WlSwitch->setText(on ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"));
  Label_WlStatus->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
  m_wlPicture = on ? 0 : 1;
  Image_wl->setPixmap(ImgLst_Radios.value(m_wlPicture));
  spdBtn_WlSwitch->setEnabled(true);
  spdBtn_WlSwitch->setVisible(true);
  Label_WlSwitch->setEnabled(true);
}

void TForm_FnBase::ShowBluetoothState(bool on) {
  m_btAction = on ? Action_TurnOffBT : Action_TurnOnBT;
  Label_BTSwitch->setText(on ? QStringLiteral("Turn Off") : QStringLiteral("Turn On"));
  Label_BTStatus->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
  m_btPicture = on ? 2 : 3;
  Image_bt->setPixmap(ImgLst_Radios.value(m_btPicture));
  spdBtn_BTSwitch->setEnabled(true);
  spdBtn_BTSwitch->setVisible(true);
  Label_BTSwitch->setEnabled(true);
}

void TForm_FnBase::ShowDisabledLook() {
  m_wlAction = m_btAction = nullptr;
  for (QLabel *l : {Label_WlSwitch, Label_BTSwitch}) {
    l->setText(QStringLiteral("Disable"));
    l->setEnabled(false);
  }
  Label_WlStatus->setText(QStringLiteral("Off"));
  Label_BTStatus->setText(QStringLiteral("Off"));
  for (QToolButton *b : {spdBtn_WlSwitch, spdBtn_BTSwitch}) {
    b->setVisible(false);
    b->setEnabled(false);
  }
  m_wlPicture = 1;
  m_btPicture = 3;
  Image_wl->setPixmap(ImgLst_Radios.value(1));
  Image_bt->setPixmap(ImgLst_Radios.value(3));
  spdBtn_AllSwitch->setVisible(false);
  Label_AllSwitch->setVisible(false);
}

// ---------------------------------------------------------------- radios

void TForm_FnBase::spdBtn_WlSwitchClick() {
  if (Label_WlStatus->text() != QLatin1String("On"))
    Action_TurnOnWL->trigger();
  else
    Action_TurnOffWL->trigger();
}

void TForm_FnBase::spdBtn_BTSwitchClick() {
  if (Label_BTStatus->text() != QLatin1String("On"))
    Action_TurnOnBT->trigger();
  else
    Action_TurnOffBT->trigger();
}

void TForm_FnBase::Action_TurnOnWLExecute() {
  if (SetWirelessRadioOn()) ShowWirelessState(IsWirelessRadioOn(nullptr));
}

void TForm_FnBase::Action_TurnOffWLExecute() {
  if (SetWirelessRadioOff()) ShowWirelessState(IsWirelessRadioOn(nullptr));
}

void TForm_FnBase::Action_TurnOnBTExecute() {
  SetBluetoothOn();
  ShowBluetoothState(IsBluetoothEnabled());
}

void TForm_FnBase::Action_TurnOffBTExecute() {
  SetBluetoothOff();
  ShowBluetoothState(IsBluetoothEnabled());
}

void TForm_FnBase::Action_AllOffExecute() {
  if (IsWirelessPresent(nullptr)) Action_TurnOffWL->trigger();
  if (IsBluetoothPresent()) Action_TurnOffBT->trigger();
}

void TForm_FnBase::Action_FindWirelessExecute() {
  // Also with the radio already on: the networks in range are what the
  // user asked for (as the main window's Find Wireless does).
  hide();
  if (ConfirmWirelessRadioOn() && Form_FindWireless) {
    Form_FindWireless->SetSelectMode(false);
    Form_FindWireless->exec();
  }
  ClosePopup();
}

// ---------------------------------------------------------------- linked labels

bool TForm_FnBase::eventFilter(QObject *watched, QEvent *event) {
  if (LstBx_Profiles && watched == LstBx_Profiles->viewport()) return ListMouseEvent(event);
  if (QToolButton *button = m_links.value(watched)) {
    switch (event->type()) {
    case QEvent::Enter:
      if (button->isEnabled()) SetButtonDown(button, true);
      return false;
    case QEvent::Leave:
      SetButtonDown(button, false);
      return false;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        SetButtonDown(button, false);
        button->click();
      }
      return true;
    default:
      return false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- closing

void TForm_FnBase::LeaveBus() {
  if (!m_pageAllowed) return;
  m_pageAllowed = false;
  Com_Finalize();
}

void TForm_FnBase::ClosePopup() {
  LeaveBus();
  close();
}

void TForm_FnBase::reject() {
  ClosePopup();
}

void TForm_FnBase::closeEvent(QCloseEvent *event) {
  event->accept();
  if (m_closing) return;
  m_closing = true;
  emit Closed();
}

void TForm_FnBase::SetScriptStarter(std::function<void(const std::string &)> starter) {
  g_scriptStarter = std::move(starter);
}

std::string TForm_FnBase::OpenLumetraCommand() {
  return lm_path_word(LM_DIR "/lm.sh") + " start &>/dev/null";
}

void TForm_FnBase::spdBtn_OpenLMClick() {
  hide();
  const std::string line = OpenLumetraCommand();
  dprintf("locpop: %s\n", line.c_str());
  if (g_scriptStarter)
    g_scriptStarter(line);
  else if (!QProcess::startDetached(QStringLiteral("/bin/bash"),
                                    {QStringLiteral("-c"), QString::fromStdString(line)}))
    dprintf("locpop: cannot start /bin/bash for the manager\n");
  close();
}
