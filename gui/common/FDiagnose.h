// The diagnostics window ("Diagnostic Tools"): a summary of the applied
// profile, ping and trace route to the local address or the gateway,
// interface information with DHCP renew and release, and the logging
// switch. Shown by lm (main window) and lmback (progress window's
// "&Diagnostic Tools"); it works on the copies its opener hands it and runs
// its commands through the line runner (ULineRunner.h). It never talks to
// the daemon.
#pragma once

#include <QString>
#include <string>

#include "FDlgBase.h"
#include "common/records.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TAnimate;
class TLineRunner;

class TForm_Diagnose : public TForm_DlgBase {
  Q_OBJECT
public:
  explicit TForm_Diagnose(QWidget *parent = nullptr);
  ~TForm_Diagnose() override;

  // The opener's records, copied in before the window is shown.
  void SetData(const ProfileList &list, const ProfileStatus &status);
  const ProfileList &CurProfileList() const { return *m_list; }
  const ProfileStatus &CurStatus() const { return *m_status; }
  const LocationProfile &ShownProfile() const { return *m_shown; }
  // Set by the main window's "Details" link (and lmback's Fix button)
  // before showing.
  bool Details = false;

  // The command line the runner starts: program, the target as one quoted
  // shell word (nothing when empty), the arguments, " 2>/dev/null".
  static std::string CommandLine(const std::string &program, const std::string &target,
                                 const std::string &arguments);
  // The programs as the window runs them.
  static std::string PingProgram();      // ping
  static std::string TraceProgram();     // traceroute
  static std::string IfconfigProgram();  // /sbin/ifconfig (below LUMETRA_ROOT)
  static std::string DhcpcdProgram();    // /sbin/dhcpcd (below LUMETRA_ROOT)
  static const char *const RenewArguments;   // dhcpcd: rebind, keep resolver and NIS files
  static const char *const ReleaseArguments; // dhcpcd: release
  // The line that opens the error log: konqueror when it is installed,
  // else xdg-open.
  static std::string ShowLogCommand();

  // Pages in order.
  enum Page { PageStatus, PagePing, PageTrace, PageIPConfig, PageEventLog };

  QTabWidget *PageControl;
  // Status page.
  QLabel *Label_ProfileName, *Label_Status, *Label_CauseCaption, *Label_Cause,
      *Label_ErrorCodeCaption, *Label_ErrorCode, *Label_RecommendedCaption;
  QPlainTextEdit *Memo_StatusTip;
  QTreeWidget *csVirtualStringTree;
  QPushButton *Button_SaveAs;
  // The save dialog, made on first use: a non-native dialog reads its
  // whole folder when it is made.
  QFileDialog *SaveDialog();
  // Ping and trace-route pages.
  QComboBox *CmbBx_Ping, *CmbBx_Trace;
  QPushButton *Button_PingStart, *Button_PingClear, *Button_TraceStart, *Button_TraceClear;
  QTreeWidget *TreeView_Ping, *TreeView_Trace;
  TAnimate *Animate_Ping, *Animate_Trace;
  // IPConfig page.
  QComboBox *CmbBx_Adapter;
  QPushButton *Button_IPConfig, *Button_Renew, *Button_Release, *Button_IPClear;
  QTreeWidget *TreeView_IP;
  // Event log page.
  QPlainTextEdit *Memo_EventLog;
  QPushButton *Button_EnableLog, *Button_DisableLog, *Button_ShowLog;
  QPushButton *Button_Close;

  // The runners (one stop flag per command kind; IPConfig and renew share
  // one).
  TLineRunner *PingRunner, *TraceRunner, *IPRunner;

public slots:
  void PageControlChange(int index);
  void Action_PingStartExecute();
  void Action_PingStopExecute();
  void Action_PingClearExecute();
  void Action_TraceStartExecute();
  void Action_TraceStopExecute();
  void Action_TraceClearExecute();
  void Action_IPConfigExecute();
  void Action_RenewExecute();
  void Action_ReleaseExecute();
  void Action_IPStopExecute();
  void Action_IPClearExecute();
  void Button_SaveAsClick();
  void Button_EnableLogClick();
  void Button_DisableLogClick();
  void Button_ShowLogClick();
  void done(int result) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void FormShow();
  void BuildStatusPage();
  void BuildTargets();
  void BuildAdapterList();
  void ReadLogSetting();
  // Runs program target arguments and fills tree; false when it could not
  // be started.
  bool RunCommand(const std::string &program, const std::string &target,
                  const std::string &arguments, QTreeWidget *tree, TLineRunner *runner);
  QString Resolve(const QString &text) const;
  const AdapterStatus &Adapter(int i) const;
  // The adapter the adapter list's current item stands for (-1: all).
  int SelectedAdapter() const;
  void RenewReport(int adapter, bool renewed);
  // After a failed renew or release by a program that is not root: why.
  void RootRightsNote();
  void WriteLogging(bool enabled);

  ProfileList *m_list;
  ProfileStatus *m_status;
  LocationProfile *m_shown;
  QFileDialog *m_saveDialog = nullptr;
  std::string m_local, m_gateway;
  bool m_statusBuilt = false, m_targetsBuilt = false, m_adaptersBuilt = false;
  bool m_pingRunning = false, m_traceRunning = false, m_renewRunning = false;
};

// The program's instance (null until it exists).
extern TForm_Diagnose *Form_Diagnose;
