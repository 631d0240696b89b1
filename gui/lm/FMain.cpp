// TForm_Main: construction, menus, actions and the links to other windows.
// The behaviour (profiles, status, notifications) is in FMainStatus.cpp.
#include "FMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "FrameHeadline.h"
#include "TAnimate.h"
#include "TExecService.h"
#include "TNotifySocket.h"
#include "UMessage.h"
#include "UComMethods.h"
#include "UHelp.h"
#include "UService.h"
#include "common/paths.h"
#include "libnetq/seams.h"

// Pointer to the one main window; the constructor sets it and the destructor clears it only while
// it still points to that instance, so other code can test it for null.
TForm_Main *Form_Main = nullptr;

namespace {

// Carries SIGUSR2 from the signal handler into the Qt event loop: the handler writes one byte into
// slot 0 and a QSocketNotifier on slot 1 wakes the main thread. Both stay -1 until
// InstallSignalHandler creates the pair.
int g_sig_fds[2] = {-1, -1}; // SIGUSR2 -> main thread

// Runs in signal context, so it does nothing but one write(2). Because the pair is non-blocking, a
// full buffer drops the byte instead of stalling the handler, and a missing pair makes the signal
// a no-op.
extern "C" void lm_sighandler(int) {
  char c = 1;
  if (g_sig_fds[0] >= 0) (void)!write(g_sig_fds[0], &c, 1);
}

// The action is owned by owner and freed with it; the object name lets tests and lookups find it.
QAction *NewAction(QObject *owner, const char *name, const QString &text) {
  auto *a = new QAction(text, owner);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// A null name leaves the object name unset; BuildBody passes null for fixed captions that nothing
// looks up later.
QLabel *NewLabel(QWidget *parent, const char *name, const QString &text = QString()) {
  auto *l = new QLabel(text, parent);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Every status picture gets the same fixed 64x64 size, so the chain's columns line up whatever
// image DrawStatus loads.
TAnimate *NewPicture(QWidget *parent, const char *name, const QString &tip) {
  auto *a = new TAnimate(parent);
  a->setObjectName(QString::fromLatin1(name));
  a->setFixedSize(64, 64);
  a->setToolTip(tip);
  return a;
}

// A short connector between two status pictures.
QWidget *Connector(QWidget *parent) {
  // The fixed 72x3 size gives the line its own grid column between two pictures without stretching
  // when the box widens.
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(3);
  line->setFixedWidth(72);
  line->setStyleSheet(QStringLiteral("background: #9aa7b4; border: none;"));
  return line;
}

} // namespace

// The records are heap objects owned by raw pointers and deleted in the destructor. The `{}`
// value-initialises them, so m_drawn starts zeroed, and DrawStatus compares against it.
TForm_Main::TForm_Main(QWidget *parent)
    : TForm_Basic(parent), m_list(new ProfileList{}), m_status(new ProfileStatus{}),
      m_drawn(new ProfileStatus{}), m_staged(new ProfileStatus{}) {
  setObjectName(QStringLiteral("Form_Main"));
  Form_Main = this;
  setWindowTitle(QStringLiteral("Brelloc Lumetra for SUSE Linux"));
  SetHeadline(QStringLiteral("Connection Status"));
  // BuildMenus must run first: BuildBody binds Button_Connect to Action_Connect, and UpdateButtons
  // reads Action_ManageProfiles and Action_FindWirelessNetworks.
  BuildMenus();
  BuildBody();

  // The socket is only created here. No port is opened until Start calls InitSocket, so no
  // datagram reaches IdUDPServerUDPRead before the profiles are loaded.
  IdUDPServer = new TNotifySocket(this);
  connect(IdUDPServer, &TNotifySocket::Received, this, &TForm_Main::IdUDPServerUDPRead);
  connect(IdUDPServer, &TNotifySocket::Oversized, this,
          [] { ShowMessage(QStringLiteral("the buffer size is too small!")); });

  // Nothing to connect until a profile is on display.
  Action_Connect->setEnabled(false);
  // SetUpRights inserts Label_ReadOnly into the body layout, so it must follow BuildBody. It must
  // also precede UpdateLinkedActions, whose ApplyReadOnly reads m_readOnly. With m_links still
  // empty, UpdateLinkedActions disables every linked action until SetLinks supplies them.
  SetUpRights();
  UpdateLinkedActions();
  FormCreate();
}

// Qt children (widgets, actions, the notifier, the dialog) are freed through their parent. The
// four records are plain heap objects and need explicit deletes.
TForm_Main::~TForm_Main() {
  if (Form_Main == this) Form_Main = nullptr;
  delete m_list;
  delete m_status;
  delete m_drawn;
  delete m_staged;
}

void TForm_Main::FormCreate() {
  // Lets pending events, such as layout and show events, run before the fonts are set.
  QCoreApplication::processEvents();
  // Menus are popup windows, and Qt does not pass a parent's font on to windows, so each menu and
  // the bar get the form's font explicitly.
  for (QMenu *m :
       {Menu_Network, Menu_Profiles, Menu_Wireless, Menu_Switching, Menu_Options, Menu_Help})
    m->setFont(font());
  MainMenu->setFont(font());
  // Pops one override cursor; Qt ignores this when none is set.
  QApplication::restoreOverrideCursor();
  LastApplyStatus = 0;
}

void TForm_Main::BuildMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // A non-native bar stays inside the window, where it is laid out with the form and found by
  // object name.
  MainMenu->setNativeMenuBar(false);
  SetMenuBar(MainMenu);

  Action_Connect = NewAction(this, "Action_Connect", QStringLiteral("&Connect"));
  Action_Disconnect =
      NewAction(this, "Action_Disconnect", QStringLiteral("&Disconnect Current Profile"));
  Action_Diagnose = NewAction(this, "Action_Diagnose", QStringLiteral("&Diagnostics"));
  Action_Exit = NewAction(this, "Action_Exit", QStringLiteral("E&xit Lumetra"));
  Action_CreateProfile =
      NewAction(this, "Action_CreateProfile", QStringLiteral("&Create New Profile..."));
  Action_ManageProfiles =
      NewAction(this, "Action_ManageProfiles", QStringLiteral("&Manage Profiles..."));
  Action_ImportProfiles =
      NewAction(this, "Action_ImportProfiles", QStringLiteral("&Import Profiles..."));
  Action_ExportProfiles =
      NewAction(this, "Action_ExportProfiles", QStringLiteral("&Export Profiles..."));
  Action_EnableWireless =
      NewAction(this, "Action_EnableWireless", QStringLiteral("&Enable Wireless Radio"));
  // The check mark mirrors the radio state. CheckWirelessMenu sets it from the real state, and
  // Action_EnableWirelessExecute undoes the automatic flip before acting.
  Action_EnableWireless->setCheckable(true);
  Action_FindWirelessNetworks =
      NewAction(this, "Action_FindWirelessNetworks", QStringLiteral("&Find Wireless Networks..."));
  Action_DisableWireless =
      NewAction(this, "Action_DisableWireless", QStringLiteral("&Disable All Wireless Radios"));
  Action_AutoSwitchProfiles =
      NewAction(this, "Action_AutoSwitchProfiles",
                QStringLiteral("&Switch Ethernet and Wireless Location Profiles automatically"));
  Action_GlobalSettings =
      NewAction(this, "Action_GlobalSettings", QStringLiteral("&Global settings"));
  Action_PrimarySettings =
      NewAction(this, "Action_PrimarySettings", QStringLiteral("&Primary Settings"));
  Action_PrimarySettings->setVisible(false);
  Action_Help = NewAction(this, "Action_Help", QStringLiteral("&Help"));
  Action_About = NewAction(this, "Action_About", QStringLiteral("&About"));

  // Each call appends a top-level menu, so the bar shows the menus in the order of the calls
  // below.
  auto menu = [this](const char *name, const QString &title) {
    QMenu *m = MainMenu->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  Menu_Network = menu("Menu_Network", QStringLiteral("&Network"));
  Menu_Network->addAction(Action_Diagnose);
  Menu_Network->addSeparator();
  Menu_Network->addAction(Action_Exit);
  Menu_Profiles = menu("Menu_Profiles", QStringLiteral("Location &Profiles"));
  // Action_Connect is in no menu; it is reached only through Button_Connect while
  // BindConnectButton has bound the button to it.
  Menu_Profiles->addActions({Action_CreateProfile, Action_Disconnect, Action_ManageProfiles,
                             Action_ImportProfiles, Action_ExportProfiles});
  Menu_Wireless = menu("Menu_Wireless", QStringLiteral("&Wireless Network"));
  Menu_Wireless->addAction(Action_EnableWireless);
  Menu_Wireless->addAction(Action_FindWirelessNetworks);
  Menu_Wireless->addSeparator();
  Menu_Wireless->addAction(Action_DisableWireless);
  Menu_Switching = menu("Menu_Switching", QStringLiteral("&Location Switching"));
  Menu_Switching->addAction(Action_AutoSwitchProfiles);
  Menu_Options = menu("Menu_Options", QStringLiteral("&Options"));
  Menu_Options->addAction(Action_GlobalSettings);
  Menu_Options->addAction(Action_PrimarySettings);
  Menu_Help = menu("Menu_Help", QStringLiteral("&Help"));
  Menu_Help->addAction(Action_Help);
  Menu_Help->addAction(Action_About);

  connect(Action_Connect, &QAction::triggered, this, &TForm_Main::Action_ConnectExecute);
  connect(Action_Disconnect, &QAction::triggered, this, &TForm_Main::Action_DisconnectExecute);
  connect(Action_Diagnose, &QAction::triggered, this, &TForm_Main::Action_DiagnoseExecute);
  connect(Action_Exit, &QAction::triggered, this, &TForm_Main::Action_ExitExecute);
  connect(Action_CreateProfile, &QAction::triggered, this,
          &TForm_Main::Action_CreateProfileExecute);
  connect(Action_ManageProfiles, &QAction::triggered, this,
          &TForm_Main::Action_ManageProfilesExecute);
  connect(Action_ImportProfiles, &QAction::triggered, this,
          &TForm_Main::Action_ImportProfilesExecute);
  connect(Action_ExportProfiles, &QAction::triggered, this,
          &TForm_Main::Action_ExportProfilesExecute);
  connect(Action_EnableWireless, &QAction::triggered, this,
          &TForm_Main::Action_EnableWirelessExecute);
  connect(Action_FindWirelessNetworks, &QAction::triggered, this,
          &TForm_Main::Action_FindWirelessNetworksExecute);
  connect(Action_DisableWireless, &QAction::triggered, this,
          &TForm_Main::Action_DisableWirelessExecute);
  connect(Action_AutoSwitchProfiles, &QAction::triggered, this,
          &TForm_Main::Action_AutoSwitchProfilesExecute);
  connect(Action_GlobalSettings, &QAction::triggered, this,
          &TForm_Main::Action_GlobalSettingsExecute);
  // The Help menu item and the Help button share one slot.
  connect(Action_Help, &QAction::triggered, this, &TForm_Main::Button_HelpClick);
  connect(Action_About, &QAction::triggered, this, &TForm_Main::Action_AboutExecute);
  // QAction::changed fires on setEnabled and setText. The buttons that front these actions
  // therefore re-evaluate their enabled state whenever any code toggles an action, without each
  // caller invoking UpdateButtons.
  for (QAction *a :
       {Action_Connect, Action_Disconnect, Action_ManageProfiles, Action_FindWirelessNetworks})
    connect(a, &QAction::changed, this, &TForm_Main::UpdateButtons);
}

void TForm_Main::BuildBody() {
  QWidget *body = Body();

  // Profile choice.
  auto *choice = new QGridLayout;
  choice->setHorizontalSpacing(10);
  choice->setVerticalSpacing(8);
  // Row 0 holds the caption and the bold applied-profile name, spanning columns 1 and 2. Row 1
  // holds the combo box and the Connect button.
  choice->addWidget(NewLabel(body, nullptr, QStringLiteral("Currently applied location profile:")),
                    0, 0);
  Label_CurrentProfile = NewLabel(body, "Label_CurrentProfile");
  QFont bold = Label_CurrentProfile->font();
  bold.setBold(true);
  Label_CurrentProfile->setFont(bold);
  choice->addWidget(Label_CurrentProfile, 0, 1, 1, 2);
  choice->addWidget(NewLabel(body, nullptr, QStringLiteral("Choose location profile:")), 1, 0);
  CmbBx_Selection = new QComboBox(body);
  CmbBx_Selection->setAccessibleName(QStringLiteral("Choose location profile"));
  CmbBx_Selection->setObjectName(QStringLiteral("CmbBx_Selection"));
  CmbBx_Selection->setMinimumWidth(300);
  CmbBx_Selection->setEditable(false);
  choice->addWidget(CmbBx_Selection, 1, 1);
  Button_Connect = new QPushButton(QStringLiteral("&Connect"), body);
  Button_Connect->setObjectName(QStringLiteral("Button_Connect"));
  Button_Connect->setMinimumWidth(110);
  choice->addWidget(Button_Connect, 1, 2);
  // Empty column 3 absorbs the spare width, so the fields keep their widths and stay left-aligned.
  choice->setColumnStretch(3, 1);

  // Status box.
  GrpBx_Status = new QGroupBox(body);
  GrpBx_Status->setObjectName(QStringLiteral("GrpBx_Status"));
  // Hidden until DrawStatus finds a profile name in the shown status.
  GrpBx_Status->setVisible(false);
  Animate_PC = NewPicture(GrpBx_Status, "Animate_PC", QStringLiteral("Computer"));
  Animate_Firewall = NewPicture(GrpBx_Status, "Animate_Firewall", QStringLiteral("Firewall"));
  Animate_Link = NewPicture(GrpBx_Status, "Animate_Link", QStringLiteral("Network adapter"));
  Animate_Internet = NewPicture(GrpBx_Status, "Animate_Internet", QStringLiteral("Network"));
  // The four pictures in a chain, each with a caption below.
  auto *chain = new QGridLayout;
  chain->setHorizontalSpacing(6);
  chain->setVerticalSpacing(2);
  const std::pair<TAnimate *, const char *> pictures[] = {{Animate_PC, "Computer"},
                                                          {Animate_Firewall, "Firewall"},
                                                          {Animate_Link, "Adapter"},
                                                          {Animate_Internet, "Network"}};
  // Column 0 is left empty for stretch, and each connector takes a column of its own in row 0. The
  // loop places PC at 1, a connector at 2, Firewall at 3, a connector at 4, Adapter at 5, a
  // connector at 6 and Network at 7, and ends with col 8. The stretch on columns 0 and 8 then
  // centres the chain. Each caption sits in row 1 under its picture's column.
  int col = 1;
  for (const auto &[picture, caption] : pictures) {
    if (col > 1) chain->addWidget(Connector(GrpBx_Status), 0, col++, Qt::AlignVCenter);
    chain->addWidget(picture, 0, col, Qt::AlignHCenter);
    QLabel *text = NewLabel(GrpBx_Status, nullptr, QString::fromLatin1(caption));
    text->setStyleSheet(QStringLiteral("color: #5d6d7e;"));
    chain->addWidget(text, 1, col++, Qt::AlignHCenter);
  }
  chain->setColumnStretch(0, 1);
  chain->setColumnStretch(col, 1);

  auto *info = new QGridLayout;
  info->setHorizontalSpacing(10);
  info->setVerticalSpacing(6);
  info->addWidget(NewLabel(GrpBx_Status, nullptr, QStringLiteral("Adapter Name:")), 0, 0);
  Label_AdapterName = NewLabel(GrpBx_Status, "Label_AdapterName");
  info->addWidget(Label_AdapterName, 0, 1, 1, 3);
  info->addWidget(NewLabel(GrpBx_Status, nullptr, QStringLiteral("IP Address: ")), 1, 0);
  Label_IPAddress = NewLabel(GrpBx_Status, "Label_IPAddress");
  info->addWidget(Label_IPAddress, 1, 1, 1, 3);
  info->addWidget(NewLabel(GrpBx_Status, nullptr, QStringLiteral("Connection Status: ")), 2, 0);
  Label_ConnectionStatus = NewLabel(GrpBx_Status, "Label_ConnectionStatus");
  info->addWidget(Label_ConnectionStatus, 2, 1, 1, 3);
  Label_Signal = NewLabel(GrpBx_Status, "Label_Signal", QStringLiteral("Signal strength:"));
  info->addWidget(Label_Signal, 3, 0);
  ProgressBar = new QProgressBar(GrpBx_Status);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFixedSize(200, 14);
  info->addWidget(ProgressBar, 3, 1);
  Label_Percent = NewLabel(GrpBx_Status, "Label_Percent");
  info->addWidget(Label_Percent, 3, 2);
  info->setColumnStretch(3, 1);
  // The signal-strength row starts hidden; DrawStatus shows it only for a connected adapter whose
  // Kind is not 0.
  for (QWidget *w : {static_cast<QWidget *>(Label_Signal), static_cast<QWidget *>(ProgressBar),
                     static_cast<QWidget *>(Label_Percent)})
    w->setVisible(false);

  Label_Miscellanea = NewLabel(GrpBx_Status, "Label_Miscellanea");
  // linkActivated is emitted only when the label lets the mouse reach links. The slot ignores the
  // href, so any link in the text opens the detailed diagnostics.
  Label_Miscellanea->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(Label_Miscellanea, &QLabel::linkActivated, this, &TForm_Main::Label_MiscellaneaClick);
  // The minimum height keeps the rows the same height when the signal row is hidden, so the box
  // does not jump as the row appears and disappears.
  for (int row = 0; row < 4; ++row)
    info->setRowMinimumHeight(row, 22);

  auto *status = new QVBoxLayout(GrpBx_Status);
  status->setContentsMargins(24, 16, 24, 10);
  status->setSpacing(18);
  status->addLayout(chain);
  status->addLayout(info);
  status->addStretch(1);
  status->addWidget(Label_Miscellanea, 0, Qt::AlignRight);

  // Buttons.
  Button_ManageProfile = new QPushButton(QStringLiteral("&Manage Location Profiles..."), body);
  Button_ManageProfile->setObjectName(QStringLiteral("Button_ManageProfile"));
  Button_FindWirelless = new QPushButton(QStringLiteral("&Find Wireless Networks..."), body);
  Button_FindWirelless->setObjectName(QStringLiteral("Button_FindWirelless"));
  Button_Help = new QPushButton(QStringLiteral("Help"), body);
  Button_Help->setObjectName(QStringLiteral("Button_Help"));
  Button_Close = new QPushButton(QStringLiteral("Clos&e"), body);
  Button_Close->setObjectName(QStringLiteral("Button_Close"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button_ManageProfile);
  buttons->addWidget(Button_FindWirelless);
  buttons->addStretch(1);
  buttons->addWidget(Button_Help);
  buttons->addWidget(Button_Close);

  auto *layout = new QVBoxLayout(body);
  layout->setContentsMargins(18, 14, 18, 14);
  layout->setSpacing(12);
  layout->addLayout(choice);
  // The status box takes stretch factor 1 and therefore all the spare height. The buttons stay at
  // the bottom.
  layout->addWidget(GrpBx_Status, 1);
  layout->addStretch(0);
  layout->addLayout(buttons);

  // Button_Connect always runs m_buttonAction, whichever action it currently is. DrawStatus
  // rebinds it between Action_Connect and Action_Disconnect, so one button changes its meaning
  // without being reconnected.
  BindConnectButton(Action_Connect);
  connect(Button_Connect, &QPushButton::clicked, this, [this] {
    if (m_buttonAction && m_buttonAction->isEnabled()) m_buttonAction->trigger();
  });
  connect(Button_ManageProfile, &QPushButton::clicked, Action_ManageProfiles, &QAction::trigger);
  connect(Button_FindWirelless, &QPushButton::clicked, Action_FindWirelessNetworks,
          &QAction::trigger);
  connect(Button_Help, &QPushButton::clicked, this, &TForm_Main::Button_HelpClick);
  connect(Button_Close, &QPushButton::clicked, this, &TForm_Main::Button_CloseClick);
  // activated fires only on a user's pick and fetches that profile's status. currentTextChanged
  // also fires on changes made by code, such as SelectInCombo; it only refreshes m_comboText and
  // redraws.
  connect(CmbBx_Selection, qOverload<int>(&QComboBox::activated), this,
          &TForm_Main::CmbBx_SelectionClick);
  connect(CmbBx_Selection, &QComboBox::currentTextChanged, this,
          &TForm_Main::CmbBx_SelectionChange);
  connect(Animate_PC, &TAnimate::Clicked, this, &TForm_Main::Animate_PCClick);
  connect(Animate_Firewall, &TAnimate::Clicked, this, &TForm_Main::Animate_FirewallClick);
  connect(Animate_Internet, &TAnimate::Clicked, this, &TForm_Main::Animate_InternetClick);
}

// ---------------------------------------------------------------- links and buttons

void TForm_Main::SetLinks(const TMainWindowLinks &links) {
  // Replaces the whole set of links, then re-derives each action's enabled state from the links
  // now present.
  m_links = links;
  UpdateLinkedActions();
}

void TForm_Main::UpdateLinkedActions() {
  // Each of these actions is enabled exactly when its link is set. The Details link follows
  // Diagnose as well.
  Action_ManageProfiles->setEnabled(bool(m_links.ManageProfiles));
  Action_CreateProfile->setEnabled(bool(m_links.CreateProfile));
  Action_AutoSwitchProfiles->setEnabled(bool(m_links.AutoSwitch));
  Action_GlobalSettings->setEnabled(bool(m_links.GlobalSettings));
  Action_About->setEnabled(bool(m_links.About));
  Action_ExportProfiles->setEnabled(bool(m_links.ExportProfiles));
  Action_ImportProfiles->setEnabled(bool(m_links.ImportProfiles));
  Action_Diagnose->setEnabled(bool(m_links.Diagnose));
  ShowDetailsLink(bool(m_links.Diagnose));
  // A missing FindWireless link disables the action, but a present one does not enable it here.
  // That is left to CheckWirelessMenu, which also checks the radio-kill state.
  if (!m_links.FindWireless) Action_FindWirelessNetworks->setEnabled(false);
  // Runs after the enables above, so read-only mode can turn off actions that a link has just
  // switched on.
  ApplyReadOnly();
  UpdateButtons();
}

void TForm_Main::ShowDetailsLink(bool enabled) {
  // A disabled link must not look like one: plain grey text, no hand.
  Label_Miscellanea->setEnabled(enabled);
  // Label_MiscellaneaClick ignores the href value.
  Label_Miscellanea->setText(
      enabled ? QStringLiteral("<a href=\"details\">Details</a>")
              : QStringLiteral("<span style=\"color:#9aa7b4;\">Details</span>"));
  Label_Miscellanea->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TForm_Main::BindConnectButton(QAction *action) {
  m_buttonAction = action;
  // The label says Disconnect only for Action_Disconnect; any other action, including null, shows
  // Connect.
  Button_Connect->setText(action == Action_Disconnect ? QStringLiteral("&Disconnect")
                                                      : QStringLiteral("&Connect"));
  UpdateButtons();
}

void TForm_Main::UpdateButtons() {
  // A button follows its action and the main controls' state.
  Button_Connect->setEnabled(m_mainEnabled && m_buttonAction && m_buttonAction->isEnabled());
  Button_ManageProfile->setEnabled(m_mainEnabled && Action_ManageProfiles->isEnabled());
  Button_FindWirelless->setEnabled(m_mainEnabled && Action_FindWirelessNetworks->isEnabled());
  CmbBx_Selection->setEnabled(m_mainEnabled);
}

void TForm_Main::EnableMainControls(bool on) {
  m_mainEnabled = on;
  // The Network and Help menus are left alone, so Exit, Diagnostics and Help stay usable while the
  // other controls are locked. The Wireless menu also needs m_wirelessMenuAllowed, which
  // LoadProfiles sets from the adapters present.
  Menu_Profiles->menuAction()->setEnabled(on);
  Menu_Wireless->menuAction()->setEnabled(on && m_wirelessMenuAllowed);
  Menu_Switching->menuAction()->setEnabled(on);
  Menu_Options->menuAction()->setEnabled(on);
  UpdateButtons();
}

// ---------------------------------------------------------------- window

void TForm_Main::closeEvent(QCloseEvent *event) {
  // FormClose
  if (CmbBx_Selection->count() > 0) StopBackgroundCommand();
  event->accept();
  // The window is hidden rather than destroyed. m_closed is set before Closed is emitted, so a
  // slot or a caller returning from a modal window, such as LoadProfiles after the first-run
  // window, sees IsClosed as true.
  hide();
  m_closed = true;
  emit Closed();
}

void TForm_Main::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) return; // the main window closes only on purpose
  TForm_Basic::keyPressEvent(event);
}

QFileDialog *TForm_Main::OpenDialog() {
  // Built once and reused; the directory is reset on each import. ExistingFile mode returns only
  // files that already exist.
  if (!m_openDialog) {
    m_openDialog = new QFileDialog(this);
    m_openDialog->setObjectName(QStringLiteral("OpenDialog"));
    m_openDialog->setNameFilter(QStringLiteral("Location profile archive (*.kqz)"));
    m_openDialog->setDefaultSuffix(QStringLiteral("kqz"));
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
  }
  return m_openDialog;
}

void TForm_Main::paintEvent(QPaintEvent *event) {
  TForm_Basic::paintEvent(event);
  // Traces only the first paint, which shows that the window really reached the screen.
  if (!m_shownTraced) {
    m_shownTraced = true;
    dprintf("lm: main window shown\n");
  }
}

void TForm_Main::Button_CloseClick() {
  close();
}

void TForm_Main::Action_ExitExecute() {
  close();
}

void TForm_Main::Button_HelpClick() {
  ShowContextHelp(HelpPage::Main);
}

void TForm_Main::BringToFront() {
  // A minimised window is restored first, because raise and activateWindow alone do not
  // un-minimise it. The window manager may still refuse to give the window focus.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TForm_Main::InstallSignalHandler() {
  // Safe to call twice: the notifier guards the whole setup, and an existing pair is reused. When
  // socketpair fails, no handler is installed and SIGUSR2 keeps its previous disposition.
  if (m_sigNotifier) return;
  if (g_sig_fds[0] < 0 &&
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_sig_fds) != 0) {
    dprintf("lm: no SIGUSR2 channel: %s\n", strerror(errno));
    return;
  }
  // The notifier watches slot 1, the end that the handler does not write to.
  m_sigNotifier = new QSocketNotifier(g_sig_fds[1], QSocketNotifier::Read, this);
  connect(m_sigNotifier, &QSocketNotifier::activated, this, [this] {
    char buf[64];
    // Drains every pending byte, so a burst of signals ends in one BringToFront and the notifier
    // does not fire again at once. The socket is non-blocking, so the read fails with EAGAIN when
    // empty and the loop ends.
    while (read(g_sig_fds[1], buf, sizeof buf) > 0) {
    }
    BringToFront();
  });
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = lm_sighandler;
  sigemptyset(&sa.sa_mask);
  // The handler is installed last, so every byte it writes already has a reader. SA_RESTART
  // resumes system calls the signal interrupts instead of making them fail with EINTR.
  sa.sa_flags = SA_RESTART;
  (void)sigaction(SIGUSR2, &sa, nullptr);
}
