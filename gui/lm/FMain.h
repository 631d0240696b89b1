// lm's main window: which profile is applied, the profile choice with
// Connect/Disconnect, and the status box of the profile on display, kept
// current from the daemon's notifications (UDP datagrams on lm's port, and
// full status records through the bus callback and the refresh service).
#pragma once

#include <QAction>
#include <functional>
#include <mutex>
#include <string>

#include "FBasic.h"
#include "common/records.h"

class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class TAnimate;
class TNotifySocket;

// The windows that the main window opens. Each is set by the program once
// the window exists; an action whose window is missing stays disabled.
struct TMainWindowLinks {
  std::function<void()> ManageProfiles; // TForm_ProfileManager, modal
  std::function<void()> CreateProfile;  // TForm_ProfileCreate, modal
  std::function<void()> AutoSwitch;     // TForm_AutoSwitch, modal
  std::function<void()> GlobalSettings; // TForm_GlobalSettings, modal
  std::function<void()> About;          // TForm_AboutDlg, modal
  std::function<void()> ExportProfiles; // TForm_Export, modal
  // TForm_Import on the chosen archive, modal; true when it ended with OK.
  std::function<bool(const QString &file)> ImportProfiles;
  // TForm_Diagnose with copies of the list and the current status, modal.
  std::function<void(const ProfileList &, const ProfileStatus &, bool details)> Diagnose;
  // TForm_FindWireless in connect mode (SetSelectMode(false)), modal.
  std::function<void()> FindWireless;
  // TForm_ProfileEdit on the profile stored under the name bytes of the
  // shown status (fetched from the daemon: the status copy has no keys),
  // name not editable, modal, starting on the given page (the editor's own
  // page index: TForm_ProfileEdit::PageGeneral, PageSecurity or PageFireFox).
  std::function<void(const std::string &name, int startPage)> EditProfile;
  // TForm_FirstWindow, modal.
  std::function<void()> FirstRun;
};

class TForm_Main : public TForm_Basic {
  Q_OBJECT
public:
  explicit TForm_Main(QWidget *parent = nullptr);
  ~TForm_Main() override;

  void SetLinks(const TMainWindowLinks &links);
  const TMainWindowLinks &Links() const { return m_links; }

  // FormShow: waits for the daemon, loads the profiles, opens the UDP port
  // and installs the SIGUSR2 handler. false when the daemon gave no profile
  // list or the window was closed meanwhile (the first-run window's Cancel).
  // lm runs it from inside its event loop, so that a quit asked for during
  // start-up is not lost.
  bool Start();
  // The window has been closed (lm is ending).
  bool IsClosed() const { return m_closed; }

  // Operations other windows use.
  // The profile stored under these name bytes.
  void ApplyProfileByName(const std::string &name);
  bool LoadProfiles(bool keepList);
  void FillProfileCombo();
  void RefreshStatus();
  void DrawStatus();
  // Any thread: takes a full status for the next redraw when it is about the
  // profile shown in the combo box.
  bool AcceptStatus(const ProfileStatus &status);
  void EnableMainControls(bool on);
  void CheckWirelessMenu(bool radioOn);
  bool CanReadProfile() const;
  void ShowPCInfo();
  void ShowSignalStrength(int percent);
  void HandleApplyProgress();
  bool InitSocket();
  void ToggleWirelessRadio();
  // Shows the window (restored if minimised), raises and activates it; the
  // wizard's save, the first-run window and SIGUSR2 use it.
  void BringToFront();

  // Records the window holds.
  ProfileList &CurProfileList() { return *m_list; }
  ProfileStatus &CurStatus() { return *m_status; }
  const ProfileStatus &DrawnStatus() const { return *m_drawn; }
  ApplyProgress &Progress() { return m_progress; }
  // UDP port in use (0: none).
  int UdpPort() const;
  // Redraws that changed the status box (for tests and traces).
  int DrawCount() const { return m_drawCount; }
  bool MainControlsEnabled() const { return m_mainEnabled; }
  // Opened by a user who is not a manager: the actions that change
  // profiles, lists, radios or settings are disabled and Label_ReadOnly
  // says why (docs/rights.md).
  bool ReadOnly() const { return m_readOnly; }

  // Controls (object names as given).
  QMenuBar *MainMenu;
  QMenu *Menu_Network, *Menu_Profiles, *Menu_Wireless, *Menu_Switching, *Menu_Options, *Menu_Help;
  QAction *Action_Connect, *Action_Disconnect, *Action_Diagnose, *Action_Exit,
      *Action_CreateProfile, *Action_ManageProfiles, *Action_ImportProfiles, *Action_ExportProfiles,
      *Action_EnableWireless, *Action_FindWirelessNetworks, *Action_DisableWireless,
      *Action_AutoSwitchProfiles, *Action_GlobalSettings, *Action_PrimarySettings, *Action_Help,
      *Action_About;
  QLabel *Label_CurrentProfile;
  QComboBox *CmbBx_Selection;
  QPushButton *Button_Connect;
  QGroupBox *GrpBx_Status;
  TAnimate *Animate_PC, *Animate_Firewall, *Animate_Link, *Animate_Internet;
  QLabel *Label_Signal;
  QProgressBar *ProgressBar;
  QLabel *Label_Percent;
  QLabel *Label_AdapterName, *Label_IPAddress, *Label_ConnectionStatus;
  QLabel *Label_Miscellanea;
  QLabel *Label_ReadOnly;
  QPushButton *Button_ManageProfile, *Button_FindWirelless, *Button_Close, *Button_Help;
  // The archive open-file dialog, made on first use: a non-native dialog reads its
  // whole folder when it is made.
  QFileDialog *OpenDialog();
  TNotifySocket *IdUDPServer;

signals:
  // The window was closed (ends lm).
  void Closed();

public slots:
  void Action_ConnectExecute();
  void Action_DisconnectExecute();
  void Action_DiagnoseExecute();
  void Action_ExitExecute();
  void Action_CreateProfileExecute();
  void Action_ManageProfilesExecute();
  void Action_ImportProfilesExecute();
  void Action_ExportProfilesExecute();
  void Action_EnableWirelessExecute();
  void Action_FindWirelessNetworksExecute();
  void Action_DisableWirelessExecute();
  void Action_AutoSwitchProfilesExecute();
  void Action_GlobalSettingsExecute();
  void Action_AboutExecute();
  void CmbBx_SelectionClick(int index);
  void CmbBx_SelectionChange(const QString &text);
  void Animate_PCClick();
  void Animate_FirewallClick();
  void Animate_InternetClick();
  void Label_MiscellaneaClick();
  void Button_HelpClick();
  void Button_CloseClick();
  void IdUDPServerUDPRead(uint32_t code, const QByteArray &datagram);

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  QFileDialog *m_openDialog = nullptr;
  void FormCreate();
  void BuildMenus();
  void BuildBody();
  void UpdateLinkedActions();
  void ShowDetailsLink(bool enabled);
  void UpdateButtons();
  void BindConnectButton(QAction *action);
  void HandleDatagram(uint32_t code, const char *data);
  void StatusTail();
  void SelectInCombo(const std::string &name);
  void OpenEditor(int page);
  // Connect's work on the combo's profile (Action_Connect runs it when
  // enabled; ApplyProfileByName always).
  void Connect();
  void InstallSignalHandler();
  const AdapterStatus &ShownAdapter() const;
  void SetUpRights();    // FMainRights.cpp
  void ApplyReadOnly();  // disables the write actions when read-only

  TMainWindowLinks m_links;
  // Records (on the heap: ProfileStatus is 10 KiB).
  ProfileList *m_list;
  ProfileStatus *m_status;
  ProfileStatus *m_drawn;
  ApplyProgress m_progress{};

  // Hand-over from the bus thread (AcceptStatus) to the next redraw.
  mutable std::mutex m_handoff;
  std::string m_comboText; // the combo box's text, kept for other threads
  ProfileStatus *m_staged;
  bool m_hasStaged = false;

  QAction *m_buttonAction = nullptr; // the action Button_Connect runs
  bool m_mainEnabled = true;
  bool m_wirelessMenuAllowed = true;
  bool m_closed = false;
  bool m_readOnly = false;
  int m_drawCount = 0;
  bool m_shownTraced = false;
  QSocketNotifier *m_sigNotifier = nullptr;
};

// The main window of lm (null until it exists).
extern TForm_Main *Form_Main;
