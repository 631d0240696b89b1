/*
 * Diagnostic dialog with five pages: the shown profile's connection status, ping, trace route,
 * adapter address configuration, and the event-log setting. SetData copies the profile list and
 * status into heap records that the window owns. Each show copies the status's profile into
 * m_shown and rebuilds the status page; the other pages fill lazily through PageControlChange,
 * guarded by the *Built flags. Commands run through TLineRunner: RunCommand builds the shell line,
 * streams output lines into a tree and returns whether the command started. While a run is in
 * progress, its Start button reads Stop and a click on it reaches the Stop action.
 */
#include "FDiagnose.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "TAnimate.h"
#include "TExecService.h"
#include "ULineRunner.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "URights.h"
#include "UService.h"
#include "USummary.h"
#include "common/fields.h"
#include "common/fileutil.h"
#include "common/paths.h"
#include "common/proto.h"
#include "libnetq/netq.h"

// Points at the live window. It is set at the end of the constructor and cleared only by that same
// window's destructor.
TForm_Diagnose *Form_Diagnose = nullptr;

// The dhcpcd arguments for a renew. CommandLine places them after the interface name.
const char *const TForm_Diagnose::RenewArguments = "-n -C resolv.conf -C ypbind -t 30";
const char *const TForm_Diagnose::ReleaseArguments = "-k";

namespace {

// Each helper sets the object name from a Latin-1 C string, so the controls carry the names given
// here.
QPushButton *NewButton(QWidget *parent, const char *name, const QString &caption) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel *NewLabel(QWidget *parent, const char *name, const QString &text = QString()) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Read-only, single-selection trees without a header; all command output and the status summary
// use them.
QTreeWidget *NewTree(QWidget *parent, const char *name, int columns) {
  auto *t = new QTreeWidget(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setColumnCount(columns);
  t->setHeaderHidden(true);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  return t;
}

// One page of a command kind: an address combo, Start and Clear, the
// output tree and an animation.
QWidget *CommandPage(QComboBox *&combo, const char *comboName, QPushButton *&start,
                     const char *startName, QPushButton *&clear, const char *clearName,
                     QTreeWidget *&tree, const char *treeName, TAnimate *&animate,
                     const char *animateName) {
  auto *page = new QWidget;
  combo = new QComboBox(page);
  combo->setObjectName(QString::fromLatin1(comboName));
  combo->setAccessibleName(QStringLiteral("Server address"));
  // The combo is editable so any address can be typed. NoInsert keeps typed text out of the item
  // list, so only BuildTargets adds items.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumWidth(260);
  start = NewButton(page, startName, QStringLiteral("&Start"));
  clear = NewButton(page, clearName, QStringLiteral("Clea&r"));
  animate = new TAnimate(page);
  animate->setObjectName(QString::fromLatin1(animateName));
  animate->setFixedSize(16, 16);
  animate->SetFileName(PicturePath(QStringLiteral("prog_pro.gif")));
  // Stays hidden until a command starts; the Start actions show it and hide it again afterwards.
  animate->hide();
  tree = NewTree(page, treeName, 1);
  tree->setAccessibleName(QStringLiteral("Output"));
  // A fixed-width font keeps the columns of the command output aligned.
  tree->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Server Address"), page));
  top->addWidget(combo, 1);
  top->addWidget(animate);
  top->addWidget(start);
  top->addWidget(clear);
  auto *layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(tree, 1);
  return page;
}

// The root node and the lines of a command: skip empty lines and lines
// whose characters after the first are all blanks.
bool SkippedLine(const QByteArray &line) {
  if (line.isEmpty()) return true;
  // Index 0 is never examined: "x" and "x   " are skipped, while "xy" and " y" are kept.
  for (int i = 1; i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

} // namespace

// The three records live on the heap and are owned by the window; the destructor frees them.
TForm_Diagnose::TForm_Diagnose(QWidget *parent)
    : TForm_DlgBase(parent), m_list(new ProfileList{}), m_status(new ProfileStatus{}),
      m_shown(new LocationProfile{}) {
  setObjectName(QStringLiteral("Form_Diagnose"));
  setWindowTitle(QStringLiteral("Diagnostic Tools"));
  QFont f(QStringLiteral("Sans Serif"));
  f.setPointSize(10);
  setFont(f);
  setMinimumSize(760, 540);
  // Each command kind has its own runner, so stopping one leaves the others alone. IP config,
  // renew and release share IPRunner and refuse to start while it is running.
  PingRunner = new TLineRunner(this);
  TraceRunner = new TLineRunner(this);
  IPRunner = new TLineRunner(this);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));

  // ---- status page
  auto *status = new QWidget;
  Label_ProfileName = NewLabel(status, "Label_ProfileName");
  Label_Status = NewLabel(status, "Label_Status");
  Label_CauseCaption = NewLabel(status, "Label_CauseCaption", QStringLiteral("Cause:"));
  Label_Cause = NewLabel(status, "Label_Cause");
  Label_ErrorCodeCaption = NewLabel(status, "Label_ErrorCodeCaption", QStringLiteral("Error Code:"));
  Label_ErrorCode = NewLabel(status, "Label_ErrorCode");
  Label_RecommendedCaption =
      NewLabel(status, "Label_RecommendedCaption", QStringLiteral("Recommended:"));
  Memo_StatusTip = new QPlainTextEdit(status);
  Memo_StatusTip->setObjectName(QStringLiteral("Memo_StatusTip"));
  Memo_StatusTip->setReadOnly(true);
  Memo_StatusTip->setMaximumHeight(60);
  // Two columns, caption and value, which Save As joins into one line per item.
  csVirtualStringTree = NewTree(status, "csVirtualStringTree", 2);
  csVirtualStringTree->setAccessibleName(QStringLiteral("Connection details"));
  csVirtualStringTree->setColumnWidth(0, 420);
  Button_SaveAs = NewButton(status, "Button_SaveAs", QStringLiteral("&Save As ..."));
  auto *grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Profile Name:"), status), 0, 0);
  grid->addWidget(Label_ProfileName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Connection Status:"), status), 1, 0);
  grid->addWidget(Label_Status, 1, 1);
  grid->addWidget(Label_CauseCaption, 2, 0);
  grid->addWidget(Label_Cause, 2, 1);
  grid->addWidget(Label_ErrorCodeCaption, 3, 0);
  grid->addWidget(Label_ErrorCode, 3, 1);
  grid->addWidget(Label_RecommendedCaption, 4, 0, Qt::AlignTop);
  grid->addWidget(Memo_StatusTip, 4, 1);
  grid->setColumnStretch(1, 1);
  auto *saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  saveRow->addWidget(Button_SaveAs);
  auto *statusLayout = new QVBoxLayout(status);
  statusLayout->addLayout(grid);
  statusLayout->addWidget(csVirtualStringTree, 1);
  // Takes the room of the tree while it is hidden (no profile shown).
  statusLayout->addStretch(0);
  statusLayout->addLayout(saveRow);
  PageControl->addTab(status, QStringLiteral("Connection Status"));

  // ---- ping and trace route
  PageControl->addTab(CommandPage(CmbBx_Ping, "CmbBx_Ping", Button_PingStart, "Button_PingStart",
                                  Button_PingClear, "Button_PingClear", TreeView_Ping,
                                  "TreeView_Ping", Animate_Ping, "Animate_Ping"),
                      QStringLiteral("Ping"));
  PageControl->addTab(CommandPage(CmbBx_Trace, "CmbBx_Trace", Button_TraceStart,
                                  "Button_TraceStart", Button_TraceClear, "Button_TraceClear",
                                  TreeView_Trace, "TreeView_Trace", Animate_Trace,
                                  "Animate_Trace"),
                      QStringLiteral("Trace Route"));

  // ---- IPConfig
  auto *ip = new QWidget;
  CmbBx_Adapter = new QComboBox(ip);
  CmbBx_Adapter->setAccessibleName(QStringLiteral("Select adapter"));
  CmbBx_Adapter->setObjectName(QStringLiteral("CmbBx_Adapter"));
  CmbBx_Adapter->setMinimumWidth(260);
  Button_IPConfig = NewButton(ip, "Button_IPConfig", QStringLiteral("&IP Config"));
  Button_Renew = NewButton(ip, "Button_Renew", QStringLiteral("Re&new IP"));
  Button_Release = NewButton(ip, "Button_Release", QStringLiteral("&Release IP"));
  Button_IPClear = NewButton(ip, "Button_IPClear", QStringLiteral("&Clear"));
  TreeView_IP = NewTree(ip, "TreeView_IP", 1);
  TreeView_IP->setAccessibleName(QStringLiteral("IP configuration"));
  TreeView_IP->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto *ipTop = new QHBoxLayout;
  ipTop->addWidget(new QLabel(QStringLiteral("Select Adapter:"), ip));
  ipTop->addWidget(CmbBx_Adapter, 1);
  auto *ipButtons = new QHBoxLayout;
  ipButtons->addWidget(Button_IPConfig);
  ipButtons->addWidget(Button_Renew);
  ipButtons->addWidget(Button_Release);
  ipButtons->addStretch(1);
  ipButtons->addWidget(Button_IPClear);
  auto *ipLayout = new QVBoxLayout(ip);
  ipLayout->addLayout(ipTop);
  ipLayout->addLayout(ipButtons);
  ipLayout->addWidget(TreeView_IP, 1);
  PageControl->addTab(ip, QStringLiteral("IPConfig"));

  // ---- event log
  auto *log = new QWidget;
  Memo_EventLog = new QPlainTextEdit(log);
  Memo_EventLog->setObjectName(QStringLiteral("Memo_EventLog"));
  Memo_EventLog->setReadOnly(true);
  Memo_EventLog->setPlainText(
      QStringLiteral("To help diagnose problems with your network connection, you can create a "
                     "log of all network activity managed by Lumetra. Use this feature only if "
                     "instructed to do so by your network administrator.\n\n"
                     "The log file will be stored in /opt/orvex/lm/errorlog.txt."));
  Button_EnableLog = NewButton(log, "Button_EnableLog", QStringLiteral("&Enable Logging"));
  Button_DisableLog = NewButton(log, "Button_DisableLog", QStringLiteral("&Disable Logging"));
  // Stays disabled until ReadLogSetting finds logging switched on.
  Button_DisableLog->setEnabled(false);
  Button_ShowLog = NewButton(log, "Button_ShowLog", QStringLiteral("&Show Log File"));
  auto *logButtons = new QHBoxLayout;
  logButtons->addWidget(Button_EnableLog);
  logButtons->addWidget(Button_DisableLog);
  logButtons->addStretch(1);
  logButtons->addWidget(Button_ShowLog);
  auto *logLayout = new QVBoxLayout(log);
  logLayout->addWidget(Memo_EventLog, 1);
  logLayout->addLayout(logButtons);
  PageControl->addTab(log, QStringLiteral("Event Log"));

  Button_Close = NewButton(this, "Button_Close", QStringLiteral("&Close"));
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(Button_Close);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addLayout(bottom);

  connect(PageControl, &QTabWidget::currentChanged, this, &TForm_Diagnose::PageControlChange);
  connect(Button_SaveAs, &QPushButton::clicked, this, &TForm_Diagnose::Button_SaveAsClick);
  // m_pingRunning is true only inside Action_PingStartExecute, so a click during a run stops it
  // instead of starting another.
  connect(Button_PingStart, &QPushButton::clicked, this, [this] {
    if (m_pingRunning)
      Action_PingStopExecute();
    else
      Action_PingStartExecute();
  });
  connect(Button_PingClear, &QPushButton::clicked, this, &TForm_Diagnose::Action_PingClearExecute);
  connect(Button_TraceStart, &QPushButton::clicked, this, [this] {
    if (m_traceRunning)
      Action_TraceStopExecute();
    else
      Action_TraceStartExecute();
  });
  connect(Button_TraceClear, &QPushButton::clicked, this,
          &TForm_Diagnose::Action_TraceClearExecute);
  // Typing text enables Start. Clearing the text does not disable it, but the Start actions refuse
  // an empty text.
  connect(CmbBx_Ping, &QComboBox::editTextChanged, this, [this](const QString &t) {
    if (!t.isEmpty()) Button_PingStart->setEnabled(true);
  });
  connect(CmbBx_Trace, &QComboBox::editTextChanged, this, [this](const QString &t) {
    if (!t.isEmpty()) Button_TraceStart->setEnabled(true);
  });
  connect(Button_IPConfig, &QPushButton::clicked, this, &TForm_Diagnose::Action_IPConfigExecute);
  // Only renew can be stopped from its button. IP config and release have no stop path.
  connect(Button_Renew, &QPushButton::clicked, this, [this] {
    if (m_renewRunning)
      Action_IPStopExecute();
    else
      Action_RenewExecute();
  });
  connect(Button_Release, &QPushButton::clicked, this, &TForm_Diagnose::Action_ReleaseExecute);
  connect(Button_IPClear, &QPushButton::clicked, this, &TForm_Diagnose::Action_IPClearExecute);
  connect(Button_EnableLog, &QPushButton::clicked, this, &TForm_Diagnose::Button_EnableLogClick);
  connect(Button_DisableLog, &QPushButton::clicked, this,
          &TForm_Diagnose::Button_DisableLogClick);
  connect(Button_ShowLog, &QPushButton::clicked, this, &TForm_Diagnose::Button_ShowLogClick);
  // Close takes the dialog's reject path.
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
  Form_Diagnose = this;
}

TForm_Diagnose::~TForm_Diagnose() {
  // The global is cleared only when it still points at this window, so a newer window's pointer is
  // kept.
  if (Form_Diagnose == this) Form_Diagnose = nullptr;
  delete m_list;
  delete m_status;
  delete m_shown;
}

void TForm_Diagnose::SetData(const ProfileList &list, const ProfileStatus &status) {
  // Byte copies of the caller's records, so later changes on the caller's side are not seen until
  // the next SetData. The pages show the new data only after the next show, because FormShow
  // rebuilds from these copies.
  std::memcpy(m_list, &list, sizeof list);
  std::memcpy(m_status, &status, sizeof status);
}

// ---------------------------------------------------------------- commands

std::string TForm_Diagnose::CommandLine(const std::string &program, const std::string &target,
                                        const std::string &arguments) {
  // Standard error is discarded, so only standard output reaches the tree. An empty target leaves
  // only spaces in its place, so ifconfig gets no interface and lists the interfaces.
  return program + " " + (target.empty() ? std::string() : shell_quote(target)) + " " +
         arguments + " 2>/dev/null";
}

std::string TForm_Diagnose::PingProgram() {
  return "ping";
}
std::string TForm_Diagnose::TraceProgram() {
  return "traceroute";
}
std::string TForm_Diagnose::IfconfigProgram() {
  return lm_path_word("/sbin/ifconfig");
}
std::string TForm_Diagnose::DhcpcdProgram() {
  return lm_path_word("/sbin/dhcpcd");
}

std::string TForm_Diagnose::ShowLogCommand() {
  // Konqueror is used when it is found on PATH; otherwise xdg-open opens the log.
  const std::string log = lm_path_word(LM_ERRORLOG_FILE);
  if (!QStandardPaths::findExecutable(QStringLiteral("konqueror")).isEmpty())
    return "konqueror --profile simplebrowser " + log + " &>/dev/null";
  return "xdg-open " + log + " &>/dev/null";
}

bool TForm_Diagnose::RunCommand(const std::string &program, const std::string &target,
                                const std::string &arguments, QTreeWidget *tree,
                                TLineRunner *runner) {
  // The root node comes with the first line, or when the command ends
  // without output: a command that cannot be started leaves the tree as it
  // was. Without a tree the lines are read and dropped.
  QTreeWidgetItem *root = nullptr;
  auto addRoot = [&] {
    // The root is created at most once per call. Without a tree, none is created.
    if (root || !tree) return;
    root = new QTreeWidgetItem(tree);
    root->setText(0, QString::fromStdString(target));
  };
  auto addLine = [&](const QByteArray &piece) {
    // Without a tree root stays null, so this check also keeps an item from being created under a
    // null parent.
    if (SkippedLine(piece) || !tree) return;
    auto *item = new QTreeWidgetItem(root);
    item->setText(0, QString::fromLocal8Bit(piece));
    root->setExpanded(true);
    tree->scrollToItem(item);
  };
  auto onLine = [&](const QByteArray &raw) {
    addRoot();
    QByteArray line = raw;
    // Only the newline is removed; a preceding carriage return, if any, stays in the text.
    if (line.endsWith('\n')) line.chop(1);
    // A line longer than 255 bytes comes in pieces of 255, as a reader with
    // a 256-byte buffer hands it over.
    if (line.size() <= 255) {
      addLine(line);
      return;
    }
    // For example, a 600-byte line becomes pieces at offsets 0, 255 and 510 with lengths 255, 255
    // and 90. Each piece is tested by SkippedLine on its own.
    for (int at = 0; at < line.size(); at += 255) addLine(line.mid(at, 255));
  };
  const bool started = runner->Run(CommandLine(program, target, arguments), onLine);
  // A command that started but printed nothing still gets its root node. A command that could not
  // start adds nothing to the tree.
  if (started) addRoot();
  return started;
}

QString TForm_Diagnose::Resolve(const QString &text) const {
  // Any text that begins with "Local" or "Gateway", whether picked or typed, is replaced by the
  // address that BuildTargets stored; the text inside the parentheses is not used.
  if (text.startsWith(QStringLiteral("Local"))) return QString::fromStdString(m_local);
  if (text.startsWith(QStringLiteral("Gateway"))) return QString::fromStdString(m_gateway);
  return text;
}

void TForm_Diagnose::Action_PingStartExecute() {
  const QString text = CmbBx_Ping->currentText();
  if (text.isEmpty()) return;
  // Clear is disabled for the whole run and enabled again after RunCommand returns.
  Button_PingClear->setEnabled(false);
  Animate_Ping->show();
  Animate_Ping->SetActive(true);
  const std::string target = Resolve(text).toStdString();
  m_pingRunning = true;
  Button_PingStart->setText(QStringLiteral("&Stop"));
  (void)RunCommand(PingProgram(), target, "-b -c 4", TreeView_Ping, PingRunner);
  m_pingRunning = false;
  Button_PingStart->setText(QStringLiteral("&Start"));
  Animate_Ping->SetActive(false);
  Animate_Ping->hide();
  Button_PingClear->setEnabled(true);
}

void TForm_Diagnose::Action_PingStopExecute() {
  // Stop ends the reading. Once RunCommand returns, the rest of Action_PingStartExecute restores
  // the button text and hides the animation.
  PingRunner->Stop();
  Animate_Ping->SetActive(false);
}

void TForm_Diagnose::Action_PingClearExecute() {
  TreeView_Ping->clear();
}

void TForm_Diagnose::Action_TraceStartExecute() {
  const QString text = CmbBx_Trace->currentText();
  if (text.isEmpty()) return;
  Animate_Trace->show();
  Animate_Trace->SetActive(true);
  const std::string target = Resolve(text).toStdString();
  m_traceRunning = true;
  Button_TraceStart->setText(QStringLiteral("&Stop"));
  (void)RunCommand(TraceProgram(), target, "", TreeView_Trace, TraceRunner);
  m_traceRunning = false;
  Button_TraceStart->setText(QStringLiteral("&Start"));
  Animate_Trace->SetActive(false);
  Animate_Trace->hide();
}

void TForm_Diagnose::Action_TraceStopExecute() {
  TraceRunner->Stop();
  Animate_Trace->SetActive(false);
}

void TForm_Diagnose::Action_TraceClearExecute() {
  TreeView_Trace->clear();
}

const AdapterStatus &TForm_Diagnose::Adapter(int i) const {
  // Indexes outside 0..15 are clamped; for example, -1 reads adapter 0 and 20 reads adapter 15.
  return m_status->adapters[std::clamp(i, 0, 15)];
}

int TForm_Diagnose::SelectedAdapter() const {
  // Each item carries the index of its adapter: an adapter without a
  // description has no item, so the item's place says nothing.
  const QVariant v = CmbBx_Adapter->currentData();
  // The "All adapters" item carries no data, so it yields -1.
  return v.isValid() ? v.toInt() : -1;
}

void TForm_Diagnose::Action_IPConfigExecute() {
  if (IPRunner->Running()) return;
  TreeView_IP->clear();
  const int adapter = SelectedAdapter();
  // -1 means every interface: ifname stays empty, and CommandLine then passes no interface.
  const std::string ifname = adapter >= 0 ? lm_get_text(Adapter(adapter).Interface) : std::string();
  if (adapter >= 0 && ifname.empty()) {
    // One adapter was asked for: never every interface in its place.
    auto *item = new QTreeWidgetItem(TreeView_IP);
    item->setText(0, QStringLiteral("No network interface for: ") + FieldText(Adapter(adapter).Description));
    return;
  }
  (void)RunCommand(IfconfigProgram(), ifname, "", TreeView_IP, IPRunner);
}

void TForm_Diagnose::RootRightsNote() {
  if (RunningAsRoot()) return;
  auto *item = new QTreeWidgetItem(TreeView_IP);
  item->setText(0, QStringLiteral("Renewing and releasing an address needs root rights: run lm as root."));
}

void TForm_Diagnose::RenewReport(int adapter, bool renewed) {
  auto add = [this](const QString &text) {
    auto *item = new QTreeWidgetItem(TreeView_IP);
    item->setText(0, text);
  };
  if (renewed) {
    add(QStringLiteral("IP Address:      ") + QString::fromStdString(IpToStr(m_shown->IpAddress)));
    add(QStringLiteral("Subnet mask:     255.255.255.0"));
    add(QStringLiteral("Default gateway: ") + QString::fromStdString(IpToStr(m_shown->Gateway)));
  } else {
    add(QStringLiteral("IP address renew failed for: ") + FieldText(Adapter(adapter).Description));
  }
}

// The adapters "All adapters" stands for: those the list shows.
static std::vector<int> ChosenAdapters(int adapter, const ProfileStatus &s) {
  // An adapter picked by name is taken as is. "All adapters" yields adapters 0 and 1 that have a
  // description, the same set BuildAdapterList offers.
  if (adapter >= 0) return {adapter};
  std::vector<int> out;
  for (int i = 0; i < 2; ++i)
    if (s.adapters[i].Description[0]) out.push_back(i);
  return out;
}

void TForm_Diagnose::Action_RenewExecute() {
  if (IPRunner->Running()) return;
  TreeView_IP->clear();
  const std::vector<int> adapters = ChosenAdapters(SelectedAdapter(), *m_status);
  // While this flag is true, the Renew button's click handler stops the run instead of starting a
  // new one.
  m_renewRunning = true;
  Button_Renew->setText(QStringLiteral("&Stop"));
  Button_IPConfig->setEnabled(false);
  Button_Release->setEnabled(false);
  // Renewed: the adapter has an interface and dhcpcd ended with success.
  std::vector<bool> renewed(adapters.size(), false);
  // For a profile without DHCP, no dhcpcd runs, every chosen adapter is reported as failed, and no
  // root-rights note is added.
  if (m_shown->UseDhcp) {
    for (size_t i = 0; i < adapters.size(); ++i) {
      const std::string ifname = lm_get_text(Adapter(adapters[i]).Interface);
      // An adapter without an interface keeps renewed false and is reported as failed.
      if (ifname.empty()) continue;
      // The renew's output is not shown: the report is.
      if (RunCommand(DhcpcdProgram(), ifname, RenewArguments, nullptr, IPRunner))
        renewed[i] = IPRunner->LastExitCode() == 0;
      // After a Stop, the remaining adapters are not tried and are reported as failed.
      if (IPRunner->Stopped()) break;
    }
  }
  bool failed = false;
  for (size_t i = 0; i < adapters.size(); ++i) {
    // Every chosen adapter gets a report line, including those that were skipped.
    RenewReport(adapters[i], renewed[i]);
    failed = failed || !renewed[i];
  }
  // The note is added only for a DHCP profile where at least one adapter failed. RootRightsNote
  // adds nothing when running as root.
  if (failed && m_shown->UseDhcp) RootRightsNote();
  m_renewRunning = false;
  Button_Renew->setText(QStringLiteral("Re&new IP"));
  Button_IPConfig->setEnabled(true);
  Button_Release->setEnabled(true);
}

void TForm_Diagnose::Action_ReleaseExecute() {
  if (IPRunner->Running()) return;
  TreeView_IP->clear();
  const std::vector<int> adapters = ChosenAdapters(SelectedAdapter(), *m_status);
  // Released: the adapter has an interface and dhcpcd ended with success;
  // success is never reported for a command that did not run or failed.
  std::vector<bool> released(adapters.size(), false);
  if (m_shown->UseDhcp) {
    for (size_t i = 0; i < adapters.size(); ++i) {
      const std::string ifname = lm_get_text(Adapter(adapters[i]).Interface);
      if (ifname.empty()) continue;
      // Unlike renew, this loop does not check for a Stop, so every adapter with an interface is
      // tried.
      if (RunCommand(DhcpcdProgram(), ifname, ReleaseArguments, nullptr, IPRunner))
        released[i] = IPRunner->LastExitCode() == 0;
    }
  }
  bool failed = false;
  for (size_t i = 0; i < adapters.size(); ++i) {
    auto *item = new QTreeWidgetItem(TreeView_IP);
    item->setText(0, (released[i] ? QStringLiteral("IP address successfully released for: ")
                                  : QStringLiteral("IP address released failed for: ")) +
                         FieldText(Adapter(adapters[i]).Description));
    failed = failed || !released[i];
  }
  if (failed && m_shown->UseDhcp) RootRightsNote();
}

void TForm_Diagnose::Action_IPStopExecute() {
  IPRunner->Stop();
}

void TForm_Diagnose::Action_IPClearExecute() {
  TreeView_IP->clear();
}

// ---------------------------------------------------------------- pages

void TForm_Diagnose::showEvent(QShowEvent *event) {
  // The base class handles its show first, then the pages are rebuilt from the current data.
  TForm_DlgBase::showEvent(event);
  FormShow();
}

void TForm_Diagnose::FormShow() {
  // A snapshot of the status's profile. All pages read m_shown, so a later SetData does not change
  // what is shown until the next show.
  std::memcpy(m_shown, &m_status->profile, sizeof *m_shown);
  m_statusBuilt = false;
  // Targets are rebuilt on the next visit to a page that needs them. The status page is built
  // directly below and its flag set at once, so PageControlChange does not build it a second time.
  m_targetsBuilt = false;
  BuildStatusPage();
  m_statusBuilt = true;
  // setCurrentIndex emits currentChanged only when the index actually changes, hence the direct
  // call when the status page is already current.
  if (PageControl->currentIndex() != PageStatus)
    PageControl->setCurrentIndex(PageStatus); // runs PageControlChange
  else
    PageControlChange(PageStatus);
}

void TForm_Diagnose::PageControlChange(int index) {
  // Visiting any of the first three pages builds the ping and trace targets once per show.
  if (index == PageStatus || index == PagePing || index == PageTrace) {
    if (!m_targetsBuilt) {
      BuildTargets();
      m_targetsBuilt = true;
    }
  }
  if (index == PageStatus && !m_statusBuilt) {
    BuildStatusPage();
    m_statusBuilt = true;
  }
  // Unlike the other two flags, this one is not cleared by FormShow.
  if (index == PageIPConfig && !m_adaptersBuilt) {
    BuildAdapterList();
    m_adaptersBuilt = true;
  }
  // The log setting is read again on every visit to the page.
  if (index == PageEventLog) ReadLogSetting();
}

void TForm_Diagnose::BuildStatusPage() {
  Label_ProfileName->clear();
  Label_Status->clear();
  // Every status-only control is hidden first. Below, only the details tree is shown again; the
  // cause, error code and recommendation controls stay hidden.
  for (QWidget *w : std::initializer_list<QWidget *>{
           Label_CauseCaption, Label_Cause, Label_ErrorCodeCaption, Label_ErrorCode,
           Label_RecommendedCaption, Memo_StatusTip, csVirtualStringTree})
    w->hide();
  // With no profile shown, the page stays empty and Save As keeps its previous state.
  if (m_shown->ProfileName[0] == 0) return;
  if (m_list->Count == 0) {
    // Zeroing the copied status makes later reads see adapter index 0 with every field zero.
    std::memset(m_status, 0, sizeof *m_status);
    Button_SaveAs->setEnabled(false);
    return;
  }
  const AdapterStatus &a = Adapter(m_status->AdapterIndex);
  // Status value 2 reads as Operational; any other value reads as Disconnected.
  Label_Status->setText(a.Status == 2 ? QStringLiteral("Operational")
                                      : QStringLiteral("Disconnected"));
  // The cause of the last apply's failure, kept in the hidden controls.
  Label_Cause->setText(QString::fromLatin1(lm_status_text(LastApplyStatus)));
  Label_ErrorCode->setText(QString::number(LastApplyStatus));
  csVirtualStringTree->show();
  Button_SaveAs->setEnabled(true);
  csVirtualStringTree->clear();
  Label_ProfileName->setText(FieldText(m_shown->ProfileName));
  AddAdapterSummary(csVirtualStringTree, *m_status, m_shown->LinkType);
  AddTcpIpSummary(csVirtualStringTree, *m_shown);
  AddWirelessSummary(csVirtualStringTree, *m_shown);
  AddInternetSummary(csVirtualStringTree, *m_shown);
  AddSecuritySummary(csVirtualStringTree, m_shown->FirewallEnabled);
  AddVpnSummary(csVirtualStringTree, m_shown->VpnEnabled, m_shown->VpnProgram);
  csVirtualStringTree->expandAll();
}

void TForm_Diagnose::BuildTargets() {
  CmbBx_Ping->clear();
  CmbBx_Trace->clear();
  Button_PingStart->setEnabled(false);
  Button_TraceStart->setEnabled(false);
  const AdapterStatus &a = Adapter(m_status->AdapterIndex);
  // Without a current profile and an adapter with status 2, the combos stay empty and both Start
  // buttons stay disabled.
  if (m_list->CurrentProfile[0] == 0 || a.Status != 2) return;
  m_local = IpToStr(m_shown->IpAddress);
  m_gateway = getifgateway(lm_get_text(a.Interface).c_str());
  QStringList items;
  if (m_local != "0.0.0.0") items << QStringLiteral("Local (%1)").arg(QString::fromStdString(m_local));
  if (!m_gateway.empty())
    items << QStringLiteral("Gateway (%1)").arg(QString::fromStdString(m_gateway));
  CmbBx_Ping->addItems(items);
  CmbBx_Trace->addItems(items);
  // With no items, the combo shows no selection, yet Start is still enabled below so a typed
  // address can be used.
  CmbBx_Ping->setCurrentIndex(items.isEmpty() ? -1 : 0);
  CmbBx_Trace->setCurrentIndex(items.isEmpty() ? -1 : 0);
  Button_PingStart->setEnabled(true);
  Button_TraceStart->setEnabled(true);
}

void TForm_Diagnose::BuildAdapterList() {
  CmbBx_Adapter->clear();
  CmbBx_Adapter->addItem(QStringLiteral("All adapters"));
  // Only adapters 0 and 1 are offered. Each item's data holds the adapter's index, so when adapter
  // 0 has no description, adapter 1's item still carries index 1.
  for (int i = 0; i < 2; ++i)
    if (Adapter(i).Description[0]) CmbBx_Adapter->addItem(FieldText(Adapter(i).Description), i);
  CmbBx_Adapter->setCurrentIndex(0);
}

// ---------------------------------------------------------------- save as

QFileDialog *TForm_Diagnose::SaveDialog() {
  // Created on the first Save As and reused afterwards. Its parent is this window, which therefore
  // owns it.
  if (!m_saveDialog) {
    m_saveDialog = new QFileDialog(this);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog"));
    m_saveDialog->setWindowTitle(QStringLiteral("Save"));
    m_saveDialog->setNameFilter(QStringLiteral("Text File(*.txt)"));
    m_saveDialog->setDefaultSuffix(QStringLiteral("txt"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
  }
  return m_saveDialog;
}

void TForm_Diagnose::Button_SaveAsClick() {
  QFileDialog *dialog = SaveDialog();
  // The starting folder is set again on every Save As, so the dialog does not remember the last
  // folder chosen.
  dialog->setDirectory(QString::fromStdString(lm_path(LM_DIR "/")));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  const QString file = dialog->selectedFiles().first();
  QByteArray text;
  // The iterator visits every item, parents before their children. The two columns are joined with
  // no separator between them.
  for (QTreeWidgetItemIterator it(csVirtualStringTree); *it; ++it)
    text += ((*it)->text(0) + (*it)->text(1) + QLatin1Char('\n')).toUtf8();
  QFile out(file);
  // A failed open, a short write or a failed flush each show the message, and the file is left as
  // written so far.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() ||
      !out.flush()) {
    ShowMessage(QStringLiteral("Can not write the file ") + file + QStringLiteral(": ") +
                out.errorString());
    return;
  }
  out.close();
}

// ---------------------------------------------------------------- event log

void TForm_Diagnose::ReadLogSetting() {
  const bool manager = IsManager();
  std::ifstream in(SettingFilePath());
  if (in) {
    std::string line;
    while (std::getline(in, line)) {
      // The first line that contains "savelog=" decides: logging counts as on when that line
      // contains "true" anywhere. A missing file leaves the buttons as they were.
      if (line.find("savelog=") != std::string::npos) {
        const bool on = line.find("true") != std::string::npos;
        Button_EnableLog->setEnabled(!on);
        Button_DisableLog->setEnabled(on);
        break;
      }
      Button_EnableLog->setEnabled(true);
      Button_DisableLog->setEnabled(false);
    }
  }
  // The settings file is the managers' (see docs/rights.md).
  if (!manager) {
    // For a non-manager both buttons are disabled, whatever the file says.
    Button_EnableLog->setEnabled(false);
    Button_DisableLog->setEnabled(false);
    Button_EnableLog->setToolTip(NotAllowedMessage());
    Button_DisableLog->setToolTip(NotAllowedMessage());
  }
}

void TForm_Diagnose::WriteLogging(bool enabled) {
  // Swaps the two buttons' enabled states, so the clicked button turns off and the other turns on,
  // then writes the setting.
  const bool e = Button_EnableLog->isEnabled();
  Button_EnableLog->setEnabled(Button_DisableLog->isEnabled());
  Button_DisableLog->setEnabled(e);
  WriteBoolSetting(SettingFilePath(), "savelog=", enabled);
}

void TForm_Diagnose::Button_EnableLogClick() {
  WriteLogging(true);
}

void TForm_Diagnose::Button_DisableLogClick() {
  WriteLogging(false);
}

void TForm_Diagnose::Button_ShowLogClick() {
  // The viewer is started in the background, so the dialog stays responsive.
  RunInBackground(ShowLogCommand());
}

// ---------------------------------------------------------------- closing

void TForm_Diagnose::done(int result) {
  // Commands still read end their reading (they run on to their end).
  PingRunner->Stop();
  TraceRunner->Stop();
  IPRunner->Stop();
  // Clears the ping and trace output, the status tree and the typed addresses. TreeView_IP and the
  // adapter list are not cleared.
  TreeView_Ping->clear();
  TreeView_Trace->clear();
  csVirtualStringTree->clear();
  CmbBx_Ping->setEditText(QString());
  CmbBx_Trace->setEditText(QString());
  TForm_DlgBase::done(result);
}
