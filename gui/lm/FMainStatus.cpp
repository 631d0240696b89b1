// TForm_Main: profiles, status drawing, Connect/Disconnect, the wireless
// menu and the daemon's notifications.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include "TNotifySocket.h"
#include <algorithm>
#include <cstring>
#include <vector>

#include "FMain.h"
#include "TAnimate.h"
#include "profile/FProfileEdit.h"
#include "TExecService.h"
#include "UComMethods.h"
#include "UMessage.h"
#include "UNames.h"
#include "URadio.h"
#include "URights.h"
#include "UService.h"
#include "common/fields.h"
#include "common/paths.h"
#include "common/proto.h"
#include "courier/courier.h"
#include "libnetq/seams.h"

namespace {

// Pictures by state; each row: not connected, connected, connected with
// security or VPN.
const char *const kComputer[] = {"sys_dis.gif", "sys_cntd.gif"};
// Indexed by FirewallEnabled: 0 picks the off picture, anything else the on picture.
const char *const kFirewall[] = {"fw_off.gif", "fw_on.gif"};
// Indexed by the link value from DrawStatus: 0 not connected, 1 connected, 2 connected wireless
// with encryption. Wired links never reach 2, because the encryption test needs a wireless
// adapter.
const char *const kLinkWired[] = {"wired_nonoper.gif", "wired_oper.gif", "wired_oper_sec.gif"};
const char *const kLinkWireless[] = {"wl_radon.gif", "wl_oper.gif", "wl_oper_sec.gif"};
const char *const kNetWired[] = {"ether_dis.gif", "ether_cntd.gif", "ether_vpn.gif"};
const char *const kNetWireless[] = {"wl_dis.gif", "wl_cntd.gif", "wl_vpn.gif"};

// SetFileName's result decides whether the animation starts. DrawStatus stops all four pictures
// first, so a picture that fails to load stays stopped and keeps its previous image.
void ShowPicture(TAnimate *control, const char *name, bool animated) {
  // A missing file leaves the picture as it was (stopped).
  if (control->SetFileName(PicturePath(QString::fromLatin1(name)))) control->SetActive(animated);
}

// Keeps an adapter index within the 16 adapter slots that this code reads. For example, -1 becomes
// 0 and 20 becomes 15, so a bad AdapterIndex from the daemon never indexes outside the array.
int Clamp16(int v) {
  return std::clamp(v, 0, 15);
}

} // namespace

const AdapterStatus &TForm_Main::ShownAdapter() const {
  return m_status->adapters[Clamp16(m_status->AdapterIndex)];
}

// ---------------------------------------------------------------- start-up

bool TForm_Main::Start() {
  // Blocks until the daemon reports it is ready. Failing to load the profiles returns false before
  // the port or the signal handler exists. A window closed during the first-run window returns
  // true, still without either.
  WaitDaemonInited();
  if (!LoadProfiles(false)) return false;
  if (m_closed) return true;
  // A port that cannot be opened is not fatal; status then arrives only through AcceptStatus and
  // RefreshStatus.
  if (!InitSocket()) dprintf("lm: no UDP port, notifications come through the bus only\n");
  InstallSignalHandler();
  return true;
}

bool TForm_Main::InitSocket() {
  return IdUDPServer->Open(LM_PORT_LM, LM_PORT_LM_ALT);
}

int TForm_Main::UdpPort() const {
  return IdUDPServer->Port();
}

// With keepList false, it fetches the list from the daemon, refills the combo, rechecks the
// wireless menu and redraws. With true, it only refetches the applied profile's status and updates
// the wireless menu's enabled state. If the list request fails, close sets m_closed and emits
// Closed, which ends lm.
bool TForm_Main::LoadProfiles(bool keepList) {
  if (!keepList) {
    if (!RequestProfileList(m_list, false)) {
      ShowMessage(QStringLiteral("Error in getting information from Daemon!"));
      close();
      return false;
    }
  }
  // The result is ignored, so on failure m_status holds whatever the request left in it.
  RequestProfileStatus(lm_get_text(m_list->CurrentProfile), m_status);
  if (!keepList) FillProfileCombo();
  m_wirelessMenuAllowed = IsWirelessPresent(m_status);
  Menu_Wireless->menuAction()->setEnabled(m_wirelessMenuAllowed && m_mainEnabled);
  // Covers both an empty list and a list whose names FillProfileCombo rejected all of. Clearing
  // the first name byte makes DrawStatus hide the status box.
  if (m_list->Count == 0 || CmbBx_Selection->count() == 0) {
    m_status->profile.ProfileName[0] = 0; // the status box hides
    if (m_links.FirstRun) m_links.FirstRun();
    if (m_closed) return true; // the first-run window ended lm
  }
  if (!keepList) {
    CheckWirelessMenu(IsWirelessRadioOn(m_status));
    DrawStatus();
  }
  // Runs on both paths, so a reload after an import also brings the window forward.
  BringToFront();
  return true;
}

void TForm_Main::FillProfileCombo() {
  Label_CurrentProfile->setText(NameText(m_list->CurrentProfile));
  // Suppresses activated and currentTextChanged while the combo is cleared and refilled. The
  // blocker lasts to the end of the function, so the closing change handler is called directly.
  const QSignalBlocker block(CmbBx_Selection);
  CmbBx_Selection->clear();
  // The list count is capped at LM_MAX_PROFILES.
  const int count = std::min<int>(m_list->Count, LM_MAX_PROFILES);
  for (int i = 0; i < count; ++i) {
    const std::string name = lm_get_text(m_list->entries[i].ProfileName);
    const QString shown = NameText(name);
    // Skips names that would show as empty or that carry leading or trailing whitespace, so such a
    // profile cannot be picked here.
    if (shown.isEmpty() || shown.trimmed() != shown) continue;
    // Each entry keeps the stored bytes every request sends back.
    AddComboName(CmbBx_Selection, name);
  }
  // Selects the profile the status is about. When it is not listed, the index is negative, the
  // combo shows no selection and m_comboText becomes empty.
  CmbBx_Selection->setCurrentIndex(
      FindComboName(CmbBx_Selection, lm_get_text(m_status->profile.ProfileName)));
  CmbBx_SelectionChange(CmbBx_Selection->currentText());
}

void TForm_Main::SelectInCombo(const std::string &name) {
  // Not signal-blocked: currentTextChanged still fires, so CmbBx_SelectionChange updates
  // m_comboText and redraws. activated does not fire for a change made by code.
  CmbBx_Selection->setCurrentIndex(FindComboName(CmbBx_Selection, name));
}

void TForm_Main::ApplyProfileByName(const std::string &name) {
  int index = FindComboName(CmbBx_Selection, name);
  // A name that is not in the combo does nothing: no status fetch and no apply.
  if (index < 0) return;
  CmbBx_Selection->setCurrentIndex(index);
  // The caller asked for this profile: draw its status (as picking it in
  // the combo does) and apply it, whatever state Connect was left in by
  // the profile shown before (none at all after the first profile was
  // saved). The daemon judges whether it can be applied.
  CmbBx_SelectionClick(index);
  Connect();
}

// ---------------------------------------------------------------- status

bool TForm_Main::AcceptStatus(const ProfileStatus &status) {
  // Called off the GUI thread. It compares against m_comboText, the copy kept under the lock,
  // because widgets must not be read there. A newer status overwrites an unconsumed one, so only
  // the latest is kept.
  std::lock_guard<std::mutex> l(m_handoff);
  if (lm_get_text(status.profile.ProfileName) != m_comboText) return false;
  std::memcpy(m_staged, &status, sizeof status);
  m_hasStaged = true;
  return true;
}

void TForm_Main::RefreshStatus() {
  {
    std::lock_guard<std::mutex> l(m_handoff);
    if (m_hasStaged) {
      std::memcpy(m_status, m_staged, sizeof *m_status);
      m_hasStaged = false;
    }
  }
  DrawStatus();
}

void TForm_Main::DrawStatus() {
  const ProfileStatus &S = *m_status;
  const int index = Clamp16(S.AdapterIndex);
  const AdapterStatus &A = S.adapters[index];
  // Nothing changed since the last drawing. (The whole record is compared:
  // the full status the daemon posts after an apply carries no address, and
  // the status reply that follows it, with the same profile, adapter and
  // state, must still bring the address onto the screen.)
  if (std::memcmp(&S, m_drawn, sizeof S) == 0) return;
  std::memcpy(m_drawn, &S, sizeof S);
  // Counts every redraw that got past the equality check, including one that only hides the box.
  ++m_drawCount;
  // Stops every picture before the new ones load, so a picture whose file fails to load ends up
  // stopped.
  for (TAnimate *a : {Animate_PC, Animate_Firewall, Animate_Link, Animate_Internet})
    a->SetActive(false);

  const QString name = FieldText(S.profile.ProfileName);
  // Returning here leaves Action_Connect and the button binding as the previous profile set them.
  // ApplyProfileByName therefore calls Connect directly rather than through the action.
  if (name.isEmpty()) {
    GrpBx_Status->setVisible(false);
    return;
  }
  GrpBx_Status->setTitle(QStringLiteral("Status for ") + name);
  GrpBx_Status->setVisible(true);

  // Connect needs an adapter of the profile's kind.
  bool usable = false;
  const int count = std::min<int>(S.AdapterCount, 16);
  for (int i = 0; i < count && !usable; ++i) {
    const AdapterStatus &e = S.adapters[i];
    if (e.Interface[0] == 0) continue;
    if (S.profile.LinkType == LINK_ETHERNET)
      usable = e.Kind == 0;
    else if (S.profile.LinkType == LINK_WIRELESS)
      usable = e.Kind == 1;
    else
      usable = true;
  }
  Action_Connect->setEnabled(usable);

  CheckWirelessMenu(IsWirelessRadioOn(m_status));

  // Both conditions must hold. For example, Status 2 with Quality 0 still counts as disconnected.
  const bool connected = A.Quality > 0 && A.Status == 2;
  const bool wireless = A.Kind == 1;
  // Example: a connected wireless adapter with DataEncryption 3 gives link 2 and, with VPN off,
  // net 1. A connected wired adapter always gives link 1.
  const int link = !connected ? 0 : (wireless && S.profile.DataEncryption != 0) ? 2 : 1;
  const int net = !connected ? 0 : S.profile.VpnEnabled ? 2 : 1;
  // Only the computer picture animates only when connected; the other three always run their
  // animation.
  ShowPicture(Animate_PC, kComputer[connected ? 1 : 0], connected);
  ShowPicture(Animate_Firewall, kFirewall[S.profile.FirewallEnabled ? 1 : 0], true);
  ShowPicture(Animate_Link, (wireless ? kLinkWireless : kLinkWired)[link], true);
  ShowPicture(Animate_Internet, (wireless ? kNetWireless : kNetWired)[net], true);

  Label_Signal->setVisible(false);
  ProgressBar->setVisible(false);
  Label_Percent->setVisible(false);
  // Any non-zero Kind shows the row, so it is not limited to Kind 1.
  if (A.Kind != 0 && connected) {
    Label_Signal->setVisible(true);
    ProgressBar->setVisible(true);
    Label_Percent->setVisible(true);
    ShowSignalStrength(A.Quality);
  }

  Label_AdapterName->setText(FieldText(A.Description));
  if (connected) {
    Label_IPAddress->setText(QString::fromStdString(IpToStr(S.profile.IpAddress)));
    Label_ConnectionStatus->setText(QStringLiteral("Operational"));
  } else {
    Label_IPAddress->setText(QStringLiteral("Not Assigned"));
    Label_ConnectionStatus->setText(QStringLiteral("Disconnected"));
  }
  // While connected, the button runs Disconnect; otherwise it runs Connect.
  BindConnectButton(connected ? Action_Disconnect : Action_Connect);
}

void TForm_Main::ShowSignalStrength(int percent) {
  // Example: 130 shows 100%. A value of 0, including a negative one clamped to 0, leaves the bar
  // and the percentage as they were. MSG_QUALITY calls this even while the row is hidden.
  int v = std::clamp(percent, 0, 100);
  if (v == 0) return;
  ProgressBar->setValue(v);
  Label_Percent->setText(QString::asprintf("%d%%", v));
}

void TForm_Main::CheckWirelessMenu(bool radioOn) {
  // The Find action needs its link and a radio-kill state other than 3.
  Action_FindWirelessNetworks->setEnabled(bool(m_links.FindWireless) && GetRfKillState() != 3);
  Action_EnableWireless->setChecked(radioOn);
  // A radio that is on enables Disable. A radio that is off disables it only when Bluetooth is off
  // too, because Disable also turns Bluetooth off.
  if (radioOn)
    Action_DisableWireless->setEnabled(true);
  else if (!IsBluetoothEnabled())
    Action_DisableWireless->setEnabled(false);
  // Runs last, because the lines above may have re-enabled Action_DisableWireless in read-only
  // mode.
  ApplyReadOnly();
}

bool TForm_Main::CanReadProfile() const {
  // Uses the same Status value 2 as DrawStatus's connected test, but without the quality check.
  return !CmbBx_Selection->currentText().isEmpty() && ShownAdapter().Status == 2;
}

void TForm_Main::OpenEditor(int page) {
  // All three must hold; the empty-name test keeps a hidden status from opening an editor.
  if (!CanReadProfile() || m_status->profile.ProfileName[0] == 0 || !m_links.EditProfile) return;
  // Only the name is handed on: the editor starts from the stored record.
  m_links.EditProfile(lm_get_text(m_status->profile.ProfileName), page);
}

void TForm_Main::ShowPCInfo() {
  OpenEditor(TForm_ProfileEdit::PageGeneral);
}
void TForm_Main::Animate_PCClick() {
  ShowPCInfo();
}
void TForm_Main::Animate_FirewallClick() {
  OpenEditor(TForm_ProfileEdit::PageSecurity);
}
void TForm_Main::Animate_InternetClick() {
  OpenEditor(TForm_ProfileEdit::PageFireFox);
}

// ---------------------------------------------------------------- Connect, Disconnect

void TForm_Main::Action_ConnectExecute() {
  // A disabled action does not emit triggered; this guard covers direct calls to the slot.
  if (!Action_Connect->isEnabled()) return;
  Connect();
}

void TForm_Main::Connect() {
  // The wait cursor and the locked controls cover the blocking daemon requests; both are undone at
  // the end whatever the requests returned.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  EnableMainControls(false);
  // The name is the stored bytes the combo entry keeps, not its displayed text.
  const std::string name = CurrentComboName(CmbBx_Selection);
  // Its status is shown by the diagnostics; a refusal at once.
  if (!RequestApplyProfile(name, true)) (void)ShowIfNotAllowed();
  // The list's applied profile changes only when the status request succeeds; the redraw runs
  // either way.
  if (RequestProfileStatus(name, m_status)) lm_set_text(m_list->CurrentProfile, name);
  DrawStatus();
  CheckWirelessMenu(IsWirelessRadioOn(m_status));
  QApplication::restoreOverrideCursor();
  EnableMainControls(true);
}

void TForm_Main::Action_DisconnectExecute() {
  EnableMainControls(false);
  const std::string name = CurrentComboName(CmbBx_Selection);
  // Without the wait cursor that Connect uses. A redraw happens only when the status request
  // succeeds.
  if (!RequestStopProfile(name, true)) (void)ShowIfNotAllowed();
  if (RequestProfileStatus(name, m_status)) DrawStatus();
  EnableMainControls(true);
}

void TForm_Main::CmbBx_SelectionClick(int index) {
  // A negative index means no entry, so nothing is fetched.
  if (index < 0) return;
  RequestProfileStatus(ComboName(CmbBx_Selection, index), m_status);
  DrawStatus();
}

// The text argument is ignored. The stored name bytes are read instead, since the shown text can
// differ from them. The lock is needed because AcceptStatus reads m_comboText from another thread.
void TForm_Main::CmbBx_SelectionChange(const QString &) {
  {
    std::lock_guard<std::mutex> l(m_handoff);
    m_comboText = CurrentComboName(CmbBx_Selection);
  }
  DrawStatus();
}

// ---------------------------------------------------------------- wireless menu

void TForm_Main::ToggleWirelessRadio() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Acts on the mark as it was before the click: checked means the radio was on, so it is turned
  // off. CheckWirelessMenu then resets the mark from the real state.
  if (Action_EnableWireless->isChecked())
    SetWirelessRadioOff();
  else
    SetWirelessRadioOn();
  CheckWirelessMenu(IsWirelessRadioOn(m_status));
  QApplication::restoreOverrideCursor();
}

void TForm_Main::Action_EnableWirelessExecute() {
  // The menu has already flipped the check mark: decide on the mark the
  // item carried when it was clicked.
  Action_EnableWireless->setChecked(!Action_EnableWireless->isChecked());
  ToggleWirelessRadio();
}

void TForm_Main::Action_DisableWirelessExecute() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Each radio is switched off only when it is on; afterwards CheckWirelessMenu disables this
  // action unless a radio stayed on.
  if (IsWirelessRadioOn(m_status)) SetWirelessRadioOff();
  if (IsBluetoothEnabled()) SetBluetoothOff();
  CheckWirelessMenu(IsWirelessRadioOn(m_status));
  QApplication::restoreOverrideCursor();
}

void TForm_Main::Action_FindWirelessNetworksExecute() {
  // Returns without opening the window when the link is missing or ConfirmWirelessRadioOn returns
  // false.
  if (!m_links.FindWireless || !ConfirmWirelessRadioOn()) return;
  CheckWirelessMenu(IsWirelessRadioOn(m_status));
  m_links.FindWireless();
}

// ---------------------------------------------------------------- other windows

void TForm_Main::Action_ManageProfilesExecute() {
  if (m_links.ManageProfiles) m_links.ManageProfiles();
}
void TForm_Main::Action_CreateProfileExecute() {
  if (m_links.CreateProfile) m_links.CreateProfile();
}
void TForm_Main::Action_AutoSwitchProfilesExecute() {
  if (m_links.AutoSwitch) m_links.AutoSwitch();
}
void TForm_Main::Action_GlobalSettingsExecute() {
  if (m_links.GlobalSettings) m_links.GlobalSettings();
}
void TForm_Main::Action_AboutExecute() {
  if (m_links.About) m_links.About();
}
void TForm_Main::Action_ExportProfilesExecute() {
  if (m_links.ExportProfiles) m_links.ExportProfiles();
}

void TForm_Main::Action_ImportProfilesExecute() {
  if (!m_links.ImportProfiles) return;
  QFileDialog *dialog = OpenDialog();
  // The dialog starts in the lm directory on every import, not where the last one ended.
  dialog->setDirectory(QString::fromStdString(lm_path(LM_DIR "/")));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
  // The list is reloaded from the daemon only when the import window ended with OK, which refills
  // the combo.
  if (m_links.ImportProfiles(dialog->selectedFiles().first())) LoadProfiles(false);
}

void TForm_Main::Action_DiagnoseExecute() {
  // The menu item passes details false; the Details link passes true.
  if (m_links.Diagnose) m_links.Diagnose(*m_list, *m_status, false);
}

void TForm_Main::Label_MiscellaneaClick() {
  if (m_links.Diagnose) m_links.Diagnose(*m_list, *m_status, true);
}

// ---------------------------------------------------------------- notifications

void TForm_Main::IdUDPServerUDPRead(uint32_t code, const QByteArray &datagram) {
  HandleDatagram(code, datagram.constData());
}

void TForm_Main::HandleDatagram(uint32_t code, const char *data) {
  // The notification socket hands over whole records of known codes only.
  switch (code) {
  case MSG_QUALITY: {
    MsgWord m;
    // Raw bytes are copied into a local record instead of cast, so any alignment of the datagram
    // buffer works.
    std::memcpy(&m, data, sizeof m);
    // The value is read as signed. For example, 0xFFFFFFFF becomes -1, which clamps to 0 and is
    // ignored.
    ShowSignalStrength(static_cast<int32_t>(m.value));
    break;
  }
  case MSG_QUICK_STATUS: {
    MsgQuickStatus m;
    std::memcpy(&m, data, sizeof m);
    // Changes only the Status byte of the adapter on display; its quality and the rest of the
    // record stay as they were.
    m_status->adapters[Clamp16(m_status->AdapterIndex)].Status = static_cast<uint8_t>(m.status);
    StatusTail();
    break;
  }
  case MSG_FULL_STATUS:
    // Both records start after a 4-byte prefix. Unlike AcceptStatus, this full status is not
    // filtered by the combo's profile: StatusTail switches the window to whichever profile it
    // names.
    std::memcpy(m_status, data + 4, sizeof *m_status);
    StatusTail();
    break;
  case MSG_APPLY_PROGRESS:
    std::memcpy(&m_progress, data + 4, sizeof m_progress);
    HandleApplyProgress();
    break;
  case MSG_LOCK_SCREEN:
    // The daemon locks and unlocks the same controls that Connect and Disconnect lock.
    EnableMainControls(false);
    break;
  case MSG_UNLOCK_SCREEN:
    EnableMainControls(true);
    break;
  default:
    break;
  }
}

void TForm_Main::StatusTail() {
  // The status's profile becomes the applied profile in both the list and the label.
  lm_set_text(m_list->CurrentProfile, lm_get_text(m_status->profile.ProfileName));
  const std::string name = lm_get_text(m_status->profile.ProfileName);
  Label_CurrentProfile->setText(NameText(name));
  CheckWirelessMenu(IsWirelessRadioOn(m_status));
  // The selection change fires currentTextChanged, so CmbBx_SelectionChange has already redrawn by
  // the time the next line runs. That DrawStatus returns early unless the selection did not
  // change.
  SelectInCombo(name);
  DrawStatus();
}

void TForm_Main::HandleApplyProgress() {
  const ApplyProgress &P = m_progress;
  // At most six steps are tracked. A step at or past StepCount, or at 6 or more, is ignored.
  const int steps = std::min<int>(P.StepCount, 6);
  if (P.CurrentStep >= P.StepCount || P.CurrentStep >= 6) return;
  const int cur = P.CurrentStep;
  // Step 0 locks the controls. When the apply is for a profile other than the one shown, that
  // profile's status is fetched and drawn so the box follows the apply.
  if (cur == 0) {
    EnableMainControls(false);
    if (std::memcmp(P.ProfileName, m_status->profile.ProfileName, LM_NAME_LEN) != 0) {
      RequestProfileStatus(lm_get_text(P.ProfileName), m_status);
      DrawStatus();
    }
    return;
  }
  // Example: StepCount 4. Step 3 marked done unlocks the controls, and so does step 2 arriving
  // after step 1 failed. With StepCount 8, step 5 done counts as finished because of the cap.
  const bool finished = cur == steps - 1 && P.Steps[cur].state == STEP_DONE;
  const bool failed = P.Steps[cur - 1].state == STEP_FAILED || P.Steps[cur].state == STEP_FAILED;
  if (finished || failed) EnableMainControls(true);
}
